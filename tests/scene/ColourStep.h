#pragma once

#include "scene/Node.h"
#include "scene/OnceHook.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lark::test {

/// A node whose colour step logs its label and displayed opacity, then runs
/// its hook once: the hook changes the tree from inside a cascade. Its end
/// is logged too ("<label> gone").
class ColourStep : public Node {
public:
    ColourStep(std::vector<std::string>* log, std::string label) : _log(log), _label(std::move(label)) {}
    ~ColourStep() override { _log->push_back(_label + " gone"); }
    void updateColor() override {
        _log->push_back(_label + " " + std::to_string(getDisplayedOpacity()));
        runOnce(onColour, this);
    }
    std::function<void(ColourStep*)> onColour;

private:
    std::vector<std::string>* _log;
    std::string _label;
};

} // namespace lark::test
