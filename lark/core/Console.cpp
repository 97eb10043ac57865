/*
 * Runs the console's text commands. Each client line is read one byte at a time, split at its
 * first space into a command name and an argument, and passed to a callback that the constructor
 * registered by name. Handlers reply directly on the descriptor. Anything that reads or changes
 * engine state is wrapped in a function queued on the scheduler, so it runs on the main thread and
 * sends its reply from there. Uploads read their own name and base64 data from the socket and go
 * into the writable folder taken at construction. Touch commands become queued begin, move and end
 * calls on the view.
 */
#include "core/Console.h"

#include "core/AtomicFile.h"
#include "core/Base64.h"
#include "core/Configuration.h"
#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "core/Log.h"
#include "core/Rect.h"
#include "core/ResolutionPolicy.h"
#include "core/Scheduler.h"
#include "core/Size.h"
#include "core/StringUtils.h"
#include "rendering/TextureCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace lark {

namespace {

// Sent after each reply that a queued function produces (config, fileutils, scenegraph, texture),
// marking where that output ends.
constexpr const char* kPrompt = "> ";
// One byte more than sendFormatted ever sends, which leaves room for vsnprintf's terminating zero.
constexpr size_t kSendBufferSize = 16386;
// The largest distance along either axis that a touch swipe accepts; commandTouch refuses anything
// farther, which bounds the number of queued move events.
constexpr float kMaxSwipeDistance = 65536.0f;
// Upload replies, sent with their terminating zero.
constexpr char kInvalidName[] = "upload: invalid file name!\n";
// Also the reply for an empty name, a name that is not a plain file, a refused oversized upload
// and a failed write.
constexpr char kCannotCreate[] = "can't create file!\n";

// Sent unchanged for "director help" or "director -h"; the directives it lists must stay in step
// with the branches of commandDirector.
constexpr const char* kDirectorHelp =
    "available director directives:\n"
    "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption\n"
    "\tend, exit this app.\n"
    "\tresume, resume all scheduled timers\n"
    "\tstop, Stops the animation. Nothing will be drawn.\n"
    "\tstart, Restart the animation again, Call this function only if [director stop] was called earlier\n";

// Sent unchanged for "touch help" or "touch -h"; commandTouch checks the argument counts it
// describes.
constexpr const char* kTouchHelp = "available touch directives:\n"
                                   "\ttap x y: simulate touch tap at (x,y)\n"
                                   "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n";

// A closed peer must not end the process with SIGPIPE.
ssize_t sendBytes(int fd, const void* bytes, size_t length) {
    return send(fd, bytes, length, MSG_NOSIGNAL);
}

ssize_t sendText(int fd, const char* text) {
    // Stops at the first zero byte, so the zero itself never goes out, unlike the replies sent
    // with sizeof.
    return sendBytes(fd, text, std::strlen(text));
}

/// Sends the formatted text without its terminating zero; text beyond
/// 16385 characters is cut.
__attribute__((format(printf, 2, 3))) ssize_t sendFormatted(int fd, const char* format, ...) {
    char buffer[kSendBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text would have had: a 20000-character result gives
    // written 20000, while the buffer holds 16385 characters and a zero.
    const int written = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // An encoding error sends nothing and reports -1, as a failed send would.
    if (written < 0) {
        return -1;
    }
    // Clamps to what the buffer really holds: min(20000, 16385) = 16385 bytes go out.
    const size_t length = std::min(static_cast<size_t>(written), sizeof(buffer) - 1);
    return sendBytes(fd, buffer, length);
}

// Sends one line per node, prefixed by one dash per level, and returns the size of the subtree
// including node itself. A scene whose first child has one child of its own, with a second child
// after it, sends its own line, "- first", "-- grandchild", "- second" and returns 4.
int printSceneGraph(int fd, Node* node, int depth) {
    for (int i = 0; i < depth; ++i) {
        sendBytes(fd, "-", 1);
    }
    sendFormatted(fd, " %s\n", node->description().c_str());
    int total = 1;
    for (Node* child : node->getChildren()) {
        total += printSceneGraph(fd, child, depth + 1);
    }
    return total;
}

// Runs on the main thread through commandSceneGraph; with no running scene it still reports "Total
// Nodes: 0" and the prompt.
void sendSceneGraph(int fd) {
    sendText(fd, "\n");
    int total = 0;
    if (Scene* scene = Director::getInstance()->getRunningScene()) {
        total = printSceneGraph(fd, scene, 0);
    }
    sendFormatted(fd, "Total Nodes: %d\n", total);
    sendText(fd, kPrompt);
}

// Called from a queued function; without a FileUtils instance only the prompt is sent.
void sendFileUtilsInfo(int fd) {
    FileUtils* files = FileUtils::getInstance();
    if (files) {
        sendFormatted(fd, "\nSearch Paths:\n");
        for (const std::string& path : files->getSearchPaths()) {
            sendFormatted(fd, "%s\n", path.c_str());
        }
        sendFormatted(fd, "\nResolution Order:\n");
        for (const std::string& order : files->getSearchResolutionsOrder()) {
            sendFormatted(fd, "%s\n", order.c_str());
        }
        sendFormatted(fd, "\nWriteble Path:\n");
        sendFormatted(fd, "%s\n", files->getWritablePath().c_str());
        sendFormatted(fd, "\nFull Path Cache:\n");
        for (const auto& entry : files->getFullPathCache()) {
            sendFormatted(fd, "%s -> %s\n", entry.first.c_str(), entry.second.c_str());
        }
    }
    sendFormatted(fd, "%s", kPrompt);
}

/// Splits at every single space: consecutive spaces give empty pieces, a
/// leading space an empty first piece; a single trailing space adds none.
std::vector<std::string> splitBySpace(const std::string& text) {
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    // Example: "tap  1 2" gives "tap", "", "1", "2", which commandTouch then refuses for its
    // count.
    while (std::getline(stream, piece, ' ')) {
        pieces.push_back(piece);
    }
    return pieces;
}

/// Whether the whole text reads as one floating-point number, with no white
/// space before or after it.
bool isFloatText(const std::string& text) {
    // A leading blank fails here, and noskipws keeps the stream from skipping one. Requiring eof
    // afterwards refuses trailing text: "1.5" passes, while "1.5x" and " 1.5" fail.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    std::istringstream stream(text);
    stream >> std::noskipws;
    float value = 0;
    stream >> value;
    return !stream.fail() && stream.eof();
}

/// Up to n bytes, one at a time: returns 0 when the connection closed, -1
/// on an error, the number of attempts before a line feed (stored, "more"
/// false), or n with "more" true.
ssize_t receiveBytes(int fd, char* buffer, int n, bool* more) {
    *more = false;
    char* next = buffer;
    // An interrupted recv uses up an attempt without storing a byte, so the slot it would have
    // filled keeps whatever the caller put there.
    for (int attempt = 0; attempt < n; ++attempt) {
        char byte = 0;
        const ssize_t got = recv(fd, &byte, 1, 0);
        if (got == 1) {
            *next++ = byte;
            if (byte == '\n') {
                // The line feed is stored too, and its index in buffer is returned: 0 for a line
                // feed as the first byte.
                return attempt;
            }
        } else if (got == 0) {
            return 0;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    *more = true;
    return n;
}

/// Bytes that end an upload's file name as invalid: path separators,
/// characters other systems reserve, and control bytes.
bool isForbiddenNameByte(unsigned char byte) {
    // Any listed byte, any byte below 0x20, or DEL. The size minus one keeps the string's own
    // terminating zero out of the search; a zero byte is caught by the below-0x20 test instead.
    static const char kForbidden[] = ":/\\?%*<>\"|\r\n\t";
    return byte < 0x20 || byte == 0x7f || std::memchr(kForbidden, byte, sizeof(kForbidden) - 1) != nullptr;
}

/// Runs `function` on the main thread during the director's next scheduler step.
void queued(std::function<void()> function) {
    // Without a scheduler the function is dropped, so nothing runs or replies.
    if (Scheduler* scheduler = Director::getInstance()->getScheduler()) {
        scheduler->queueForMainThread(function);
    }
}

void touchesOnView(void (GLView::*handler)(int, intptr_t[], float[], float[]), intptr_t id, float x,
                   float y) {
    // Passes the handler arrays of length one taken from the parameters' own addresses, so each
    // call simulates exactly one touch; without a view nothing happens.
    if (GLView* view = Director::getInstance()->getGLView()) {
        (view->*handler)(1, &id, &x, &y);
    }
}

} // namespace

// Registers every command under its name in a sorted map, so "help" lists them alphabetically.
Console::Console() {
    FD_ZERO(&_readSet);
    addCommand("allocator", "Display allocator diagnostics for all allocators",
               [this](int fd, const std::string& args) { commandAllocator(fd, args); });
    addCommand("config", "Print the Configuration object",
               [this](int fd, const std::string& args) { commandConfig(fd, args); });
    addCommand("debugmsg", "Whether or not to forward the debug messages on the console. Args: [on | off]",
               [this](int fd, const std::string& args) {
                   if (args == "on") {
                       _sendDebugMessages = true;
                   } else if (args == "off") {
                       _sendDebugMessages = false;
                   } else {
                       // Any argument other than on or off, including none, only reports the
                       // current state.
                       sendFormatted(fd, "Debug message is: %s\n", _sendDebugMessages ? "on" : "off");
                   }
               });
    addCommand("exit", "Close connection to the console",
               [this](int fd, const std::string& args) { commandExit(fd, args); });
    addCommand("fileutils", "Flush or print the FileUtils info. Args: [flush | ] ",
               [this](int fd, const std::string& args) { commandFileUtils(fd, args); });
    addCommand("fps", "Turn on / off the FPS. Args: [on | off] ", [](int fd, const std::string& args) {
        Director* director = Director::getInstance();
        if (args == "on" || args == "off") {
            const bool on = args == "on";
            // The switch is flipped later on the main thread, while the current state is read at
            // once by the caller.
            queued([director, on] { director->setDisplayStats(on); });
        } else {
            sendFormatted(fd, "FPS is: %s\n", director->isDisplayStats() ? "on" : "off");
        }
    });
    addCommand("help", "Print this message",
               [this](int fd, const std::string& args) { commandHelp(fd, args); });
    addCommand("projection", "Change or print the current projection. Args: [2d | 3d]",
               [this](int fd, const std::string& args) { commandProjection(fd, args); });
    addCommand("resolution",
               "Change or print the window resolution. Args: [width height resolution_policy | ]",
               [this](int fd, const std::string& args) { commandResolution(fd, args); });
    addCommand("scenegraph", "Print the scene graph",
               [this](int fd, const std::string& args) { commandSceneGraph(fd, args); });
    addCommand("texture", "Flush or print the TextureCache info. Args: [flush | ] ",
               [this](int fd, const std::string& args) { commandTextures(fd, args); });
    addCommand("director", "director commands, type -h or [director help] to list supported directives",
               [this](int fd, const std::string& args) { commandDirector(fd, args); });
    addCommand("touch",
               "simulate touch event via console, type -h or [touch help] to list supported directives",
               [this](int fd, const std::string& args) { commandTouch(fd, args); });
    addCommand("upload", "upload file. Args: [filename base64_encoded_data]",
               [this](int fd, const std::string&) { commandUpload(fd); });
    addCommand("version", "print version string ",
               [](int fd, const std::string&) { sendFormatted(fd, "%s\n", engineVersion()); });

    // Taken once here; without a FileUtils instance it stays empty, and every upload is then
    // refused.
    if (FileUtils* files = FileUtils::getInstance()) {
        _writablePath = files->getWritablePath();
    }
}

Console::~Console() {
    // The thread is joined only when it is marked running; _endThread asks it to stop first.
    if (_running) {
        _endThread = true;
        if (_thread.joinable()) {
            _thread.join();
        }
    }
}

void Console::addCommand(const std::string& name, const std::string& help,
                         std::function<void(int, const std::string&)> callback) {
    // Assigns rather than inserts, so a later addCommand with an existing name replaces the
    // earlier handler and help.
    _commands[name] = Command{name, help, std::move(callback)};
}

void Console::log(const char* line) {
    // The switch is checked before the lock is taken, so lines are dropped cheaply while it is
    // off; a null line is ignored.
    if (!_sendDebugMessages || !line) {
        return;
    }
    std::lock_guard<std::mutex> lock(_debugMessagesMutex);
    _debugMessages.emplace_back(line);
}

std::vector<std::string> Console::takeDebugMessages() {
    std::lock_guard<std::mutex> lock(_debugMessagesMutex);
    std::vector<std::string> lines;
    // Swapping under the lock hands over every kept line and leaves the member empty, so each line
    // is taken exactly once.
    lines.swap(_debugMessages);
    return lines;
}

void Console::addClient(int fd) {
    if (fd < 0) {
        return;
    }
    _clients.push_back(fd);
    // A descriptor at or above FD_SETSIZE is kept as a client but is not placed in the read set.
    if (fd < FD_SETSIZE) {
        FD_SET(fd, &_readSet);
    }
}

bool Console::handleClientInput(int fd) {
    std::string line;
    bool tooLong = false;
    bool binary = false;
    for (;;) {
        char byte = 0;
        // One byte per recv, so nothing past the line feed is consumed; the next call, or
        // commandUpload, reads from exactly there.
        const ssize_t got = recv(fd, &byte, 1, 0);
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (byte == '\n') {
            break;
        }
        if (tooLong) {
            continue; // the rest of an overlong line is dropped
        }
        // A 511-byte line is accepted. The 512th byte sets tooLong, and everything up to the line
        // feed is then skipped.
        if (line.size() == MAX_LINE_LENGTH) {
            tooLong = true;
            continue;
        }
        line.push_back(byte);
        // The upload reads its own argument from the connection.
        if (line == "upload " && !binary) {
            commandUpload(fd);
            return true;
        }
        const auto value = static_cast<unsigned char>(byte);
        // Control bytes other than tab and CR, and DEL, mark the line. Tab is allowed anywhere; CR
        // only as the last byte, which is stripped below.
        binary = binary || ((value < 0x20 && byte != '\t' && byte != '\r') || value == 0x7f);
    }
    if (tooLong) {
        sendText(fd, "Command line too long\n");
        return true;
    }
    // Accepts CRLF line ends: "help\r" runs help.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (binary || line.find('\r') != std::string::npos) {
        sendText(fd, "Invalid command line\n");
        return true;
    }
    if (line.empty()) {
        return true;
    }
    // Only the first space splits: "touch tap 1 2" gives the name "touch" and the args "tap 1 2".
    const size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    const std::string args = space == std::string::npos ? std::string() : line.substr(space + 1);
    // Reached only for a line that is exactly "upload", since "upload " is taken over while the
    // line is read.
    if (name == "upload") {
        // No name follows on the line: the name is empty.
        sendBytes(fd, kCannotCreate, sizeof(kCannotCreate));
        return true;
    }
    auto command = _commands.find(name);
    if (command == _commands.end()) {
        sendFormatted(fd, "Unknown command: '%s'. Type 'help' for options\n", name.c_str());
        return true;
    }
    // A copy: the command may add a command of its own name, which replaces it.
    const std::function<void(int, const std::string&)> callback = command->second.callback;
    callback(fd, args);
    return true;
}

void Console::commandAllocator(int fd, const std::string&) {
    // Sends a fixed notice, whatever the argument.
    sendFormatted(fd,
                  "allocator diagnostics not available. LK_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                  "lkConfig");
}

void Console::commandConfig(int fd, const std::string&) {
    // Both the configuration text and the prompt are sent from the main thread when the scheduler
    // runs the function, not before commandConfig returns.
    queued([fd] {
        sendFormatted(fd, "%s", Configuration::getInstance()->describeValues().c_str());
        sendText(fd, kPrompt);
    });
}

void Console::commandExit(int fd, const std::string&) {
    // Clears fd from the read set when it fits, removes every copy of it from the clients and
    // closes it; fd must not be used afterwards.
    if (fd >= 0 && fd < FD_SETSIZE) {
        FD_CLR(fd, &_readSet);
    }
    _clients.erase(std::remove(_clients.begin(), _clients.end(), fd), _clients.end());
    close(fd);
}

void Console::commandFileUtils(int fd, const std::string& args) {
    // flush purges the cache at once on the calling thread, unlike the queued report.
    if (args == "flush") {
        if (FileUtils* files = FileUtils::getInstance()) {
            files->purgeCachedEntries();
        }
    } else if (args.empty()) {
        queued([fd] { sendFileUtilsInfo(fd); });
    } else {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing",
                      args.c_str());
    }
}

void Console::commandHelp(int fd, const std::string&) {
    // The header goes with its terminating zero.
    static const char kHeader[] = "\nAvailable commands:\n";
    sendBytes(fd, kHeader, sizeof(kHeader));
    for (const auto& entry : _commands) {
        const Command& command = entry.second;
        sendFormatted(fd, "\t%s", command.name.c_str());
        // Pads the help text toward a fixed column: "help" (4 characters) gets 3 tabs, "allocator"
        // (9) gets 2, and a name of 24 or more characters gets none.
        const int tabs = 3 - static_cast<int>(command.name.size() / 8);
        for (int i = 0; i < tabs; ++i) {
            sendText(fd, "\t");
        }
        sendFormatted(fd, "%s\n", command.help.c_str());
    }
}

void Console::commandProjection(int fd, const std::string& args) {
    Director* director = Director::getInstance();
    if (args.empty()) {
        const char* name = "unknown";
        // CUSTOM can be reported but not set from here; only 2d and 3d are accepted.
        switch (director->getProjection()) {
        case Director::Projection::_2D:
            name = "2d";
            break;
        case Director::Projection::_3D:
            name = "3d";
            break;
        case Director::Projection::CUSTOM:
            name = "custom";
            break;
        }
        sendFormatted(fd, "Current projection: %s\n", name);
    } else if (args == "2d") {
        queued([director] { director->setProjection(Director::Projection::_2D); });
    } else if (args == "3d") {
        queued([director] { director->setProjection(Director::Projection::_3D); });
    } else {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: '2d' or '3d'\n", args.c_str());
    }
}

void Console::commandResolution(int fd, const std::string& args) {
    Director* director = Director::getInstance();
    if (args.empty()) {
        // Read at once, while a change is queued for the main thread.
        const Size points = director->getWinSize();
        const Size pixels = director->getWinSizeInPixels();
        Size design;
        // Without a view, the policy stays Unknown and the design size and visible rect stay zero.
        int policy = static_cast<int>(ResolutionPolicy::Unknown);
        Rect visible;
        if (GLView* view = director->getGLView()) {
            design = view->getDesignResolutionSize();
            policy = static_cast<int>(view->getResolutionPolicy());
            visible = view->getVisibleRect();
        }
        sendFormatted(fd,
                      "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\n"
                      "Resolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                      static_cast<int>(points.width), static_cast<int>(points.height),
                      static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                      static_cast<int>(design.width), static_cast<int>(design.height), policy,
                      static_cast<int>(visible.origin.x), static_cast<int>(visible.origin.y),
                      static_cast<int>(visible.size.width), static_cast<int>(visible.size.height));
        return;
    }
    std::istringstream stream(args);
    int width = 0;
    int height = 0;
    int policy = 0;
    // A value that cannot be read stays 0, and so do the ones after it.
    stream >> width >> height >> policy;
    // A policy the view does not know is no policy.
    if (policy < static_cast<int>(ResolutionPolicy::ExactFit) ||
        policy > static_cast<int>(ResolutionPolicy::Unknown)) {
        policy = static_cast<int>(ResolutionPolicy::Unknown);
    }
    // Example: "1024 768 2" queues a design size of 1024 x 768 with policy 2 if 2 lies between
    // ExactFit and Unknown, else with Unknown.
    queued([director, width, height, policy] {
        if (GLView* view = director->getGLView()) {
            view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                          static_cast<ResolutionPolicy>(policy));
        }
    });
}

void Console::commandSceneGraph(int fd, const std::string&) {
    queued([fd] { sendSceneGraph(fd); });
}

void Console::commandTextures(int fd, const std::string& args) {
    Director* director = Director::getInstance();
    // Both flush and report run on the main thread, and only the report sends the prompt.
    if (args == "flush") {
        queued([director] {
            if (TextureCache* cache = director->getTextureCache()) {
                cache->releaseAllTextures();
            }
        });
    } else if (args.empty()) {
        queued([director, fd] {
            if (TextureCache* cache = director->getTextureCache()) {
                sendFormatted(fd, "%s", cache->describeTextures().c_str());
            }
            sendText(fd, kPrompt);
        });
    } else {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing",
                      args.c_str());
    }
}

void Console::commandDirector(int fd, const std::string& args) {
    Director* director = Director::getInstance();
    // An unknown directive, or none, is ignored without a reply.
    if (args == "help" || args == "-h") {
        sendText(fd, kDirectorHelp);
    } else if (args == "pause") {
        queued([director] { director->pause(); });
    } else if (args == "resume") {
        // At once: a paused director runs no queued function.
        director->resume();
    } else if (args == "stop") {
        queued([director] { director->stopAnimation(); });
    } else if (args == "start") {
        // At once: a stopped director does not reach its queue.
        director->startAnimation();
    } else if (args == "end") {
        // end runs at once on the calling thread.
        director->end();
    }
}

intptr_t Console::newTouchId() {
    // Reseeds from the current time on each call, then takes the first value; the result is also
    // kept for getTouchId.
    srand(static_cast<unsigned>(time(nullptr)));
    _touchId = rand();
    return _touchId;
}

void Console::commandTouch(int fd, const std::string& args) {
    if (args == "help" || args == "-h") {
        sendText(fd, kTouchHelp);
        return;
    }
    const std::vector<std::string> pieces = splitBySpace(args);
    // Empty args give no pieces and no reply; an unknown first word is also ignored without a
    // reply.
    if (pieces.empty()) {
        return;
    }
    if (pieces[0] == "tap") {
        // Requires exactly "tap x y": an extra or doubled space changes the count and is refused.
        if (pieces.size() != 3 || !isFloatText(pieces[1]) || !isFloatText(pieces[2])) {
            sendText(fd, "touch: invalid arguments.\n");
            return;
        }
        touchTap(static_cast<float>(textToDouble(pieces[1].c_str())),
                 static_cast<float>(textToDouble(pieces[2].c_str())));
    } else if (pieces[0] == "swipe") {
        if (pieces.size() != 5 || !isFloatText(pieces[1]) || !isFloatText(pieces[2]) ||
            !isFloatText(pieces[3]) || !isFloatText(pieces[4])) {
            sendText(fd, "touch: invalid arguments.\n");
            return;
        }
        const float x1 = static_cast<float>(textToDouble(pieces[1].c_str()));
        const float y1 = static_cast<float>(textToDouble(pieces[2].c_str()));
        const float x2 = static_cast<float>(textToDouble(pieces[3].c_str()));
        const float y2 = static_cast<float>(textToDouble(pieces[4].c_str()));
        // One move per point of distance: a longer swipe would flood the
        // main thread (and beyond 2^24 the steps no longer shorten it).
        if (!(std::fabs(x1 - x2) <= kMaxSwipeDistance && std::fabs(y1 - y2) <= kMaxSwipeDistance)) {
            sendText(fd, "touch: invalid arguments.\n");
            return;
        }
        touchSwipe(x1, y1, x2, y2);
    }
}

void Console::touchTap(float x, float y) {
    // Begin and end are queued together in one function, so they run in the same scheduler step at
    // the same point.
    const intptr_t id = newTouchId();
    queued([id, x, y] {
        touchesOnView(&GLView::handleTouchesBegin, id, x, y);
        touchesOnView(&GLView::handleTouchesEnd, id, x, y);
    });
}

void Console::touchSwipe(float x1, float y1, float x2, float y2) {
    const intptr_t id = newTouchId();
    // Begin, each move and end are queued one by one as separate functions, in that order.
    queued([id, x1, y1] { touchesOnView(&GLView::handleTouchesBegin, id, x1, y1); });
    float dx = std::fabs(x1 - x2);
    float dy = std::fabs(y1 - y2);
    float x = x1;
    float y = y1;
    // Steps one point along the longer axis per move. From (0,0) to (3,1), dx 3 > dy 1: moves go
    // to (1, 0.33) with dy/dx = 1/3, then to (2, 0.83) with 1/2, and dx reaching 1 ends the loop
    // before the end event.
    if (dx > dy) {
        while (dx > 1) {
            x += x1 < x2 ? 1.0f : -1.0f;
            if (y1 < y2) {
                y += dy / dx;
            } else if (y1 > y2) {
                y -= dy / dx;
            }
            queued([id, x, y] { touchesOnView(&GLView::handleTouchesMove, id, x, y); });
            dx -= 1;
        }
    } else {
        while (dy > 1) {
            if (x1 < x2) {
                x += dx / dy;
            } else if (x1 > x2) {
                x -= dx / dy;
            }
            y += y1 < y2 ? 1.0f : -1.0f;
            queued([id, x, y] { touchesOnView(&GLView::handleTouchesMove, id, x, y); });
            dy -= 1;
        }
    }
    // The end event uses the exact target point, not the last stepped position.
    queued([id, x2, y2] { touchesOnView(&GLView::handleTouchesEnd, id, x2, y2); });
}

void Console::commandUpload(int fd) {
    std::string name;
    bool ended = false;
    // Reads the name byte by byte until a space. A closed or failed connection also ends the name,
    // and a forbidden byte refuses the upload at once.
    for (size_t attempt = 0; attempt < MAX_UPLOAD_NAME_LENGTH; ++attempt) {
        char byte = 0;
        const ssize_t got = recv(fd, &byte, 1, 0);
        if (got == 1) {
            if (byte == ' ') {
                ended = true;
                break;
            }
            if (isForbiddenNameByte(static_cast<unsigned char>(byte))) {
                sendBytes(fd, kInvalidName, sizeof(kInvalidName));
                return;
            }
            name.push_back(byte);
        } else if (got == 0) {
            ended = true;
            break;
        } else if (errno != EINTR) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        // A name that fills the whole buffer is refused rather than cut.
        sendBytes(fd, kInvalidName, sizeof(kInvalidName));
        return;
    }
    const std::string path = _writablePath + name;
    // Only a file right inside the writable folder: never the folder itself or
    // its parent, nor a link there or what it leads to, nor a FIFO or a device.
    struct stat status {};
    // Example: for "save.dat" that does not exist, lstat fails with ENOENT and the upload goes on.
    // A directory or symbolic link of that name is not S_ISREG under lstat and is refused.
    const bool inside = !_writablePath.empty() && !name.empty() && name != "." && name != "..";
    const bool standing = inside && lstat(path.c_str(), &status) == 0;
    if (!inside || (standing && !S_ISREG(status.st_mode)) || (!standing && errno != ENOENT)) {
        sendBytes(fd, kCannotCreate, sizeof(kCannotCreate));
        return;
    }
    // The data is gathered whole, then written as a new file renamed into
    // place: an upload the disk cannot hold leaves the file that was there
    // whole. Past kMaxUploadBytes it is read to its end and refused.
    std::string data;
    bool tooLarge = false;
    for (;;) {
        // Each pass reads one four-character base64 group; the line feed after the last full group
        // leaves more false and ends the loop. A slot an interrupted read leaves unfilled holds
        // '='.
        char group[4] = {'=', '=', '=', '='};
        bool more = false;
        receiveBytes(fd, group, 4, &more);
        if (!more) {
            break;
        }
        unsigned char* decoded = nullptr;
        const int length = base64Decode(reinterpret_cast<const unsigned char*>(group), 4, &decoded);
        // Once past the limit, tooLarge stays set, so the rest is read and decoded but discarded;
        // max keeps a negative length from a failed decode out of the sum.
        tooLarge = tooLarge || data.size() + size_t(std::max(length, 0)) > kMaxUploadBytes;
        if (!tooLarge && length > 0) {
            data.append(reinterpret_cast<const char*>(decoded), size_t(length));
        }
        // The decoder's buffer is released on every pass, including when its bytes were not kept.
        free(decoded);
    }
    // Receives the failure code of writeFileAtomically for the log line.
    int error = 0;
    if (tooLarge) {
        lark::log("Console: the upload to %s is larger than %zu bytes; nothing is written",
                  shownInLog(path).c_str(), kMaxUploadBytes);
    } else if (!writeFileAtomically(path, data.data(), data.size(), 0644, error)) {
        lark::log("Console: the upload to %s cannot be written: %s", shownInLog(path).c_str(),
                  std::strerror(error));
    } else {
        // Success sends no reply; each failure path falls through to the "can't create file!"
        // reply.
        return;
    }
    sendBytes(fd, kCannotCreate, sizeof(kCannotCreate));
}

} // namespace lark
