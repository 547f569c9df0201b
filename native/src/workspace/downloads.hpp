// Which downloads a web view of the program may start, and where a file it may
// keep goes. A page is never allowed to write into the operator's folders on
// its own: only a download the operator started with a click in an outside
// window is kept, in a place the operator chose, under a name that replaces
// nothing, and it appears under that name only once it is whole.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace vantel {

// The view a download comes from.
enum class DownloadSource {
    // A window that shows an outside page.
    OutsideWindow,
    // The program's own page, and every frame inside it (the farm dashboard).
    OwnPage,
    // No view, or one the program does not know.
    Unknown,
};

enum class DownloadVerdict { Ask, Refuse };

// The addresses an outside view was asked to navigate to, each with whether
// the operator's own click (a user gesture) asked for it. WebKit tells the
// gesture with each navigation, not with the download that a navigation's
// response turns into, so the two are matched by address.
class GestureLog {
public:
    // Remembers the latest navigation to `uri`; a later one replaces it.
    void note(std::string_view uri, bool user_gesture);
    // Whether the latest navigation to `uri` came from the operator's click.
    // True once: the click is used up by the download it started.
    bool take(std::string_view uri);

private:
    static constexpr size_t kKept = 32;
    std::deque<std::pair<std::string, bool>> m_recent;
};

// A download is asked about only when it comes from an outside window and the
// operator's click started it; everything else is cancelled before anything
// is written.
DownloadVerdict decide_download(DownloadSource source, bool operator_started);

// The name a page suggests, reduced to a plain file name: no folders (either
// slash), no leading dots, no control characters; "download" when nothing is
// left.
std::string clean_download_name(std::string_view suggested);

// The folder a download is offered into: the system's download folder when
// it names one, else "Downloads" under the home folder. Either may be null.
std::string download_folder(const char* special_download_dir, const char* home);

// The first path in `folder` that names no file: `name`, then "stem (1).ext",
// "stem (2).ext" and so on, the extension being what follows the last dot
// ("report (1).txt").
std::string unique_download_path(const std::string& folder, const std::string& name);

// A hidden name beside `final_path` that names no file, for the download
// while it is being written.
std::string partial_download_path(const std::string& final_path);

// Gives the finished file at `partial` the name `wanted`, or the next free
// name beside it when `wanted` has been taken meanwhile; never replaces a
// file.
struct SettledDownload {
    std::string path;   // where the file is now; empty on failure
    std::string error;  // "save: " and the cause, or empty
};
SettledDownload settle_download(const std::string& partial, const std::string& wanted);

}  // namespace vantel
