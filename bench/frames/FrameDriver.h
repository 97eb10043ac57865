#pragma once

#include "FrameSummary.h"

#include <map>
#include <string>
#include <vector>

/// The frame bench's runs: for each screen size, rounds of the application
/// (each a fresh process of this program, FrameRound, with a fresh
/// writable folder), each followed by the floor program (FrameFloor) in a
/// window of the same pixels, for as many frames as each interaction
/// presented. Prints every round and then the medians of the rounds.
class FrameDriver {
public:
    /// `self`: this program; `floor`: the floor program.
    FrameDriver(std::string self, std::string floor, int rounds);

    /// False, said on standard error, when a process failed.
    bool run();

private:
    struct Size {
        const char* points;
        const char* scale;
    };
    struct Interaction {
        FrameSummary app;
        FrameSummary floor;
    };
    /// One round's figures, by interaction, its window, and its log when
    /// an interaction did not run to its end (kept then).
    struct Round {
        std::map<std::string, Interaction> figures;
        int wide = 0;
        int high = 0;
        std::string log;
    };

    bool runRound(const Size& size, Round* round);
    bool runFloor(int wide, int high, int frames, FrameSummary* floor);
    void print(const std::string& title, const Round& round) const;

    std::string _self;
    std::string _floor;
    int _rounds;
    std::string _renderer;
    std::string _floorRenderer;
};
