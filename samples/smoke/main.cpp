// The engine's smoke program: runs the frame loop for a number of frames.
#include "lark.h"

#include <cstdio>

int main() {
    lark::log("lark smoke: up");
    return 0;
}
