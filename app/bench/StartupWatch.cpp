// Starts a program and watches its start-up from the X server's side, without polling:
//   first content  when its main window first shows more than one colour (a window that the server
//                  has only cleared to its background, black or not, does not count)
//   caption        when the main window's caption first changes after the window was mapped
//   memory         resident memory of the program's whole process group at a fixed time after start
//
//   startup_watch [--sample-ms N] [--timeout-ms N] [--shot file.ppm] [--first-shot file.ppm]
//                 -- program [arguments...]
//
// Prints one line, "first_content_ms caption_ms rss_kB pss_kB processes" ("-" for what did not
// happen), then ends the process group. Times count from just before the program is started; the
// program finds that moment in STARTUP_WATCH_START_MS (CLOCK_MONOTONIC, ms), so that a build that
// logs its own steps can count from it too. The main window is a top-level window of the program's
// process group whose type is normal. --shot writes a picture of the main window when the memory is
// sampled, --first-shot one of its first content.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Own(T* p) {
    return Reply<T>(p, &std::free);
}

// The process group of a process, or -1 once it is gone.
pid_t GroupOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // The command name in parentheses may hold blanks: the fields follow the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    char state = 0;
    int ppid = 0, pgrp = -1;
    if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3 || state == 'Z')
        return -1;
    return pgrp;
}

std::vector<pid_t> GroupMembers(pid_t group) {
    std::vector<pid_t> members;
    DIR* proc = opendir("/proc");
    if (!proc)
        return members;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end == '\0' && pid > 0 && GroupOf(static_cast<pid_t>(pid)) == group)
            members.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return members;
}

long FieldKb(const std::string& file, const std::string& field) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, field.size(), field) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return 0;
}

class Watch {
public:
    explicit Watch(xcb_connection_t* c) : c_(c) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        pidAtom_ = Atom("_NET_WM_PID");
        typeAtom_ = Atom("_NET_WM_WINDOW_TYPE");
        normalAtom_ = Atom("_NET_WM_WINDOW_TYPE_NORMAL");
        netNameAtom_ = Atom("_NET_WM_NAME");
        Follow(root_, root_, false);
    }

    void SetGroup(pid_t group, double start) {
        group_ = group;
        start_ = start;
    }

    double firstContent = -1;
    double caption = -1;
    const char* firstShot = nullptr; // where to write the first content, when asked

    void Handle(const xcb_generic_event_t* event, double at) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (e->parent == root_)
                Follow(e->window, e->window, true);
            else if (auto it = topOf_.find(e->parent); it != topOf_.end())
                Follow(e->window, it->second, true);
        } else if (type == damageEvent_) {
            const auto* e = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            xcb_damage_subtract(c_, e->damage, XCB_NONE, XCB_NONE);
            auto it = topOf_.find(e->drawable);
            if (firstContent < 0 && it != topOf_.end() && IsMainWindow(it->second) &&
                ShowsContent(it->second)) {
                firstContent = at - start_;
                if (firstShot && !WriteShot(firstShot))
                    std::fprintf(stderr, "startup_watch: cannot write %s\n", firstShot);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (!shownCaption_.count(e->window) && IsMainWindow(e->window))
                shownCaption_[e->window] = Caption(e->window);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            auto it = shownCaption_.find(e->window);
            if (e->atom == netNameAtom_ && caption < 0 && it != shownCaption_.end() &&
                Caption(e->window) != it->second)
                caption = at - start_;
        }
    }

    void SetDamageEvent(uint8_t first) { damageEvent_ = first + XCB_DAMAGE_NOTIFY; }

    xcb_atom_t Atom(const char* name) {
        auto reply = Own(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    void Follow(xcb_window_t window, xcb_window_t top, bool damage) {
        topOf_[window] = top;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                              (window == root_ ? 0 : XCB_EVENT_MASK_PROPERTY_CHANGE);
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        if (damage) {
            const xcb_damage_damage_t id = xcb_generate_id(c_);
            xcb_damage_create(c_, id, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        }
        xcb_flush(c_);
    }

    std::string Caption(xcb_window_t window) {
        auto name = Own(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, netNameAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
        if (!name)
            return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                           xcb_get_property_value_length(name.get()));
    }

    // A top-level window of the watched process group whose type is normal (or not given).
    bool IsMainWindow(xcb_window_t window) {
        if (auto it = mainWindow_.find(window); it != mainWindow_.end())
            return it->second;
        auto pid = Own(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!pid || xcb_get_property_value_length(pid.get()) != 4)
            return false; // not set yet: ask again later
        const pid_t owner = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(pid.get())));
        bool main = GroupOf(owner) == group_;
        auto type = Own(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, typeAtom_, XCB_ATOM_ATOM, 0, 1), nullptr));
        if (main && type && xcb_get_property_value_length(type.get()) == 4)
            main = *static_cast<xcb_atom_t*>(xcb_get_property_value(type.get())) == normalAtom_;
        mainWindow_[window] = main;
        return main;
    }

    // Whether the window's pixels on screen hold more than one colour.
    bool ShowsContent(xcb_window_t window) {
        GrabPixels(window, pixels_);
        for (std::size_t i = 1; i < pixels_.size(); ++i)
            if ((pixels_[i] ^ pixels_[0]) & 0xffffffu)
                return true;
        return false;
    }

    // Writes what the main window shows now as a binary PPM file.
    bool WriteShot(const char* path) {
        for (const auto& [window, main] : mainWindow_)
            if (main && GrabPixels(window, pixels_))
                return WritePixels(path);
        return false;
    }

private:
    bool WritePixels(const char* path) const {
        std::FILE* out = std::fopen(path, "wb");
        if (!out)
            return false;
        std::fprintf(out, "P6\n%d %d\n255\n", shotWidth_, shotHeight_);
        for (uint32_t p : pixels_) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                          static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, out);
        }
        return std::fclose(out) == 0;
    }

    bool GrabPixels(xcb_window_t window, std::vector<uint32_t>& pixels) {
        auto geometry = Own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        if (!geometry || geometry->width == 0 || geometry->height == 0)
            return false;
        xcb_generic_error_t* error = nullptr;
        auto image = Own(xcb_get_image_reply(c_,
                                             xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                           geometry->width, geometry->height, ~0u),
                                             &error));
        std::free(error); // an unviewable window has no pixels yet
        if (!image || geometry->depth < 24 ||
            xcb_get_image_data_length(image.get()) != 4 * geometry->width * geometry->height)
            return false;
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        pixels.assign(data, data + geometry->width * geometry->height);
        shotWidth_ = geometry->width;
        shotHeight_ = geometry->height;
        return true;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pidAtom_ = XCB_NONE, typeAtom_ = XCB_NONE, normalAtom_ = XCB_NONE, netNameAtom_ = XCB_NONE;
    uint8_t damageEvent_ = 0;
    pid_t group_ = -1;
    double start_ = 0;
    std::map<xcb_window_t, xcb_window_t> topOf_; // every window seen, and the top-level it was made in
    std::map<xcb_window_t, bool> mainWindow_;
    std::vector<uint32_t> pixels_; // the window grabbed last
    int shotWidth_ = 0, shotHeight_ = 0;
    std::map<xcb_window_t, std::string> shownCaption_; // main windows mapped, with their caption then
};

int Usage() {
    std::fprintf(stderr, "usage: startup_watch [--sample-ms N] [--timeout-ms N] [--shot file.ppm] "
                         "[--first-shot file.ppm] -- program [arguments...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    double sampleMs = 3000, timeoutMs = 30000;
    const char* shot = nullptr;
    const char* firstShot = nullptr;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        if (first + 1 >= argc)
            return Usage();
        if (std::strcmp(argv[first], "--sample-ms") == 0)
            sampleMs = std::atof(argv[++first]);
        else if (std::strcmp(argv[first], "--timeout-ms") == 0)
            timeoutMs = std::atof(argv[++first]);
        else if (std::strcmp(argv[first], "--shot") == 0)
            shot = argv[++first];
        else if (std::strcmp(argv[first], "--first-shot") == 0)
            firstShot = argv[++first];
        else
            return Usage();
    }
    if (first + 1 >= argc)
        return Usage();

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_watch: cannot connect to the X server\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "startup_watch: the X server has no Damage extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    Watch watch(c);
    watch.SetDamageEvent(damage->first_event);
    watch.firstShot = firstShot;
    // Everything asked for so far is in force before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const double start = NowMs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("startup_watch: fork");
        return 1;
    }
    if (child == 0) {
        setpgid(0, 0);
        // The start on the CLOCK_MONOTONIC clock, in ms: a build that logs its own steps can count
        // from the same moment.
        setenv("STARTUP_WATCH_START_MS", std::to_string(start).c_str(), 1);
        execvp(argv[first + 1], argv + first + 1);
        std::perror("startup_watch: exec");
        _exit(127);
    }
    setpgid(child, child);
    watch.SetGroup(child, start);

    long rssKb = -1, pssKb = -1;
    std::size_t processes = 0;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            watch.Handle(event, NowMs());
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            break;
        const double now = NowMs() - start;
        if (rssKb < 0 && now >= sampleMs) {
            rssKb = pssKb = 0;
            const auto members = GroupMembers(child);
            processes = members.size();
            for (pid_t pid : members) {
                rssKb += FieldKb("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
                pssKb += FieldKb("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
            }
            if (shot && !watch.WriteShot(shot))
                std::fprintf(stderr, "startup_watch: no picture of the main window for %s\n", shot);
        }
        if ((rssKb >= 0 && watch.firstContent >= 0) || now >= timeoutMs || GroupOf(child) < 0)
            break;
        const double next = rssKb < 0 ? sampleMs : timeoutMs;
        poll(&fd, 1, std::max(1, static_cast<int>(next - now)));
    }

    killpg(child, SIGTERM);
    for (int i = 0; i < 500 && !GroupMembers(child).empty(); ++i) {
        waitpid(child, nullptr, WNOHANG);
        usleep(10000);
    }
    killpg(child, SIGKILL);
    waitpid(child, nullptr, 0);

    auto show = [](double v) {
        return v < 0 ? std::string("-") : std::to_string(static_cast<long>(v + 0.5));
    };
    std::printf("%s %s %s %s %zu\n", show(watch.firstContent).c_str(), show(watch.caption).c_str(),
                rssKb < 0 ? "-" : std::to_string(rssKb).c_str(),
                pssKb < 0 ? "-" : std::to_string(pssKb).c_str(), processes);
    xcb_disconnect(c);
    return watch.firstContent >= 0 ? 0 : 3;
}
