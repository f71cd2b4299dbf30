/*
 * Gives tests scratch folders, whole-file reading and writing, and two ways to make permission
 * bits count under root: a forked child that gives up its user, and a guard that lowers the
 * calling thread's capabilities. Failing to create, read or write throws, while removing a folder
 * and opening a path ignore errors.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the six X in this buffer, so it has to be a writable
    // string that ends with them.
    std::string pattern = (fs::temp_directory_path() / "lanterra-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore rights that a test may have taken away, so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // This runs before the increment that descends, so a folder left at mode 000 can still be
        // entered. Links are passed over because the change would reach their target.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void CopyTree(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

int RunUnprivileged(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Groups go before the user, since a process that is no longer root may not change them.
        // For a caller that is not root this fails, which is accepted, and body runs as that user.
        if (::setgroups(0, nullptr) != 0 && ::geteuid() == 0)
            ::_exit(250);
        if (::geteuid() == 0 &&
            (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(251);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    // Only the low eight bits of body's result arrive: 256 comes back as 0.
    return WEXITSTATUS(status);
}

namespace {

bool Capabilities(bool set, __user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

WithoutFileOverride::WithoutFileOverride() {
    __user_cap_data_struct data[2]{};
    if (!Capabilities(false, data))
        return;
    effective_[0] = data[0].effective;
    effective_[1] = data[1].effective;
    // Both capability numbers are below 32, so the first word holds them. The permitted set is
    // left alone, which lets the destructor raise them again.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    changed_ = Capabilities(true, data);
}

WithoutFileOverride::~WithoutFileOverride() {
    if (!changed_)
        return;
    __user_cap_data_struct data[2]{};
    if (Capabilities(false, data)) {
        data[0].effective = effective_[0];
        data[1].effective = effective_[1];
        Capabilities(true, data);
    }
}

void OpenPathForOthers(const std::string& path) {
    std::error_code ec;
    // For "/tmp/a/f" with f a file, this changes /tmp/a, then /tmp, and stops before the root.
    for (fs::path p = fs::path(path); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        if (fs::is_directory(p, ec))
            fs::permissions(p, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add, ec);
    }
}

} // namespace testsupport
