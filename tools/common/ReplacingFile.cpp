/*
 * Writes a file under a temporary name and renames it onto the target at the end. The calls run
 * open, any number of writes, then commit; discard, also run by the destructor, drops whatever was
 * not committed. The first write error is kept and makes commit fail.
 */
#include "tools/common/ReplacingFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ormel2test {

namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

} // namespace

bool isRegularFileOrMissing(const std::string& path, std::string& error)
{
    struct stat info { };
    // Any failure of stat counts as missing here; a real obstacle, such as a folder without
    // access, shows when the file is opened.
    if (::stat(path.c_str(), &info) != 0)
        return true;
    if (S_ISREG(info.st_mode))
        return true;
    error = path + (S_ISDIR(info.st_mode) ? " is a folder" : " is not a regular file");
    return false;
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::open(const std::string& path, std::string& error)
{
    discard();
    if (path.empty()) {
        error = "no file name";
        return false;
    }
    if (!isRegularFileOrMissing(path, error))
        return false;
    // A name of this process's own; the mode is the one the target would get.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // In the target's own folder, since rename cannot cross file systems. For out.mid and
        // process 4711 the names are out.mid.partial-4711, then out.mid.partial-4711-1 and so on.
        std::string partial = path + ".partial-" + std::to_string(::getpid());
        if (attempt > 0)
            partial += "-" + std::to_string(attempt);
        // O_EXCL refuses an existing name instead of overwriting it, and the loop then tries the
        // next.
        const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = "cannot write " + path + ": " + reason(errno);
            return false;
        }
        m_file = ::fdopen(fd, "wb");
        if (!m_file) {
            ::close(fd);
            ::unlink(partial.c_str());
            error = "cannot write " + path + ": " + reason(errno);
            return false;
        }
        m_path = path;
        m_partial = partial;
        m_writeError = 0;
        return true;
    }
    error = "cannot write " + path + ": no free name beside it";
    return false;
}

bool ReplacingFile::write(const void* data, std::size_t size)
{
    if (!m_file || m_writeError != 0)
        return false;
    if (size > 0 && std::fwrite(data, 1, size, m_file) != size)
        m_writeError = errno != 0 ? errno : EIO;
    return m_writeError == 0;
}

bool ReplacingFile::commit(std::string& error)
{
    if (!m_file) {
        error = "nothing to write";
        return false;
    }
    int failed = m_writeError;
    if (std::fflush(m_file) != 0 && failed == 0)
        failed = errno;
    // Closed even after an earlier failure, so the handle is not leaked; the first error is the
    // one reported.
    if (std::fclose(m_file) != 0 && failed == 0)
        failed = errno;
    m_file = nullptr;
    // Only after a clean close, as buffered bytes can still fail to be written until then.
    if (failed == 0 && ::rename(m_partial.c_str(), m_path.c_str()) != 0)
        failed = errno;
    if (failed != 0) {
        ::unlink(m_partial.c_str());
        m_partial.clear();
        error = "cannot write " + m_path + ": " + reason(failed);
        return false;
    }
    // The temporary name is gone after the rename; clearing it keeps a later discard from removing
    // anything.
    m_partial.clear();
    return true;
}

std::string ReplacingFile::failure() const
{
    return "cannot write " + m_path + (m_writeError != 0 ? ": " + reason(m_writeError) : std::string());
}

// Does nothing when no file is open and no temporary name is held, so it can be called repeatedly.
void ReplacingFile::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_partial.empty()) {
        ::unlink(m_partial.c_str());
        m_partial.clear();
    }
}

} // namespace ormel2test
