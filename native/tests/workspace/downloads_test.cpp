// Which downloads a view may start, the names they are offered under, and how
// a finished one takes its name without replacing a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "workspace/downloads.hpp"
#include "workspace/failure_page.hpp"

namespace vantel::testing {
namespace {

namespace fs = std::filesystem;

// Only an OutsideWindow source whose log holds a click on exactly the file's address is asked
// about. OwnPage and Unknown are refused even after a click. The two mixed cases show that the
// latest note for an address is the one that decides.
TEST(Downloads, OnlyTheOperatorsClickInAnOutsideWindowIsAskedAbout) {
    const std::string file = "http://127.0.0.1:8080/report.txt";
    struct Navigation {
        std::string uri;
        bool gesture;
    };
    struct Case {
        const char* what;
        DownloadSource source;
        std::vector<Navigation> navigations;
        DownloadVerdict verdict;
    } cases[] = {
        {"a clicked link", DownloadSource::OutsideWindow, {{file, true}}, DownloadVerdict::Ask},
        {"a script's click", DownloadSource::OutsideWindow, {{file, false}}, DownloadVerdict::Refuse},
        {"no navigation seen", DownloadSource::OutsideWindow, {}, DownloadVerdict::Refuse},
        {"a click on another address", DownloadSource::OutsideWindow, {{file + "?x", true}}, DownloadVerdict::Refuse},
        {"a script's navigation after the click", DownloadSource::OutsideWindow, {{file, true}, {file, false}},
         DownloadVerdict::Refuse},
        {"a click after a script's try", DownloadSource::OutsideWindow, {{file, false}, {file, true}},
         DownloadVerdict::Ask},
        {"the program's own page", DownloadSource::OwnPage, {{file, true}}, DownloadVerdict::Refuse},
        {"no view", DownloadSource::Unknown, {{file, true}}, DownloadVerdict::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GestureLog log;
        for (const auto& n : c.navigations) log.note(n.uri, n.gesture);
        // take matches the address exactly, so a note for file + "?x" does not count.
        bool started = log.take(file);
        EXPECT_EQ(decide_download(c.source, started), c.verdict);
    }
}

TEST(Downloads, AClickStartsOneDownloadOnly) {
    GestureLog log;
    log.note("http://127.0.0.1/a", true);
    EXPECT_TRUE(log.take("http://127.0.0.1/a"));
    // take uses the note up, so one click cannot start a second download.
    EXPECT_FALSE(log.take("http://127.0.0.1/a"));
}

// Only the last path part survives, whether / or a backslash separates the folders. Leading dots
// and blanks and trailing blanks are stripped, control characters are removed and UTF-8 bytes are
// kept. An empty result becomes "download".
TEST(Downloads, SuggestedNamesLoseFoldersAndLeadingDots) {
    struct Case {
        std::string suggested;
        std::string name;
    } cases[] = {
        {"report.txt", "report.txt"},
        {".bashrc", "bashrc"},
        {"../../x.sh", "x.sh"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\evil.bat", "evil.bat"},
        {"a/.hidden", "hidden"},
        {"...", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"tab\there\n.txt", "tabhere.txt"},
        {"  . spaced .txt ", "spaced .txt"},
        {"K\xC3\xB6ln.pdf", "K\xC3\xB6ln.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        EXPECT_EQ(clean_download_name(c.suggested), c.name);
    }
}

TEST(Downloads, TheFolderIsTheSystemsDownloadFolderElseDownloadsAtHome) {
    // The system's download folder wins when it is set. A null or empty one falls back to
    // Downloads under home, without doubling a trailing slash.
    EXPECT_EQ(download_folder("/home/op/Téléchargements", "/home/op"), "/home/op/Téléchargements");
    EXPECT_EQ(download_folder(nullptr, "/home/op"), "/home/op/Downloads");
    EXPECT_EQ(download_folder("", "/home/op/"), "/home/op/Downloads");
}

TEST(Downloads, ANameThatIsTakenGetsTheNextFreeNumber) {
    TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_EQ(unique_download_path(folder, "report.txt"), folder + "/report.txt");
    dir.write("report.txt", "old");
    EXPECT_EQ(unique_download_path(folder, "report.txt"), folder + "/report (1).txt");
    dir.write("report (1).txt", "older");
    EXPECT_EQ(unique_download_path(folder, "report.txt"), folder + "/report (2).txt");
    dir.write("notes", "x");
    EXPECT_EQ(unique_download_path(folder, "notes"), folder + "/notes (1)");
    dir.write("archive.tar.gz", "x");
    EXPECT_EQ(unique_download_path(folder, "archive.tar.gz"), folder + "/archive.tar (1).gz");
    // A dangling link takes its name too.
    fs::create_symlink(dir / "nowhere", dir / "link.txt");
    // std::filesystem::exists follows links and would report this name as free. The expected (1)
    // shows that the lookup checks the link itself.
    EXPECT_EQ(unique_download_path(folder, "link.txt"), folder + "/link (1).txt");
}

TEST(Downloads, ANameThatCannotBeCheckedCountsAsTakenAndTheSearchEnds) {
    TempDir dir;
    // A "folder" that is a file, and a name too long for the file system:
    // neither can be looked up, so neither is ever taken for free.
    const std::string file = dir.write("plain", "x").string();
    // Every lookup under a plain file fails, so each candidate counts as taken until the search
    // stops at its limit and returns the (1000) name.
    EXPECT_EQ(unique_download_path(file, "report.txt"), file + "/report (1000).txt");
    const std::string folder = dir.path().string();
    // 300 letters plus ".txt" exceed the 255-byte name limit of common Linux file systems, so
    // every lookup fails.
    const std::string long_name = std::string(300, 'a') + ".txt";
    EXPECT_EQ(unique_download_path(folder, long_name), folder + "/" + std::string(300, 'a') + " (1000).txt");
    EXPECT_EQ(fs::path(partial_download_path(file + "/report.txt")).parent_path(), fs::path(file));
}

TEST(Downloads, AFinishedDownloadNeverReplacesAFile) {
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string wanted = unique_download_path(folder, "report.txt");
    const std::string partial = partial_download_path(wanted);
    EXPECT_EQ(fs::path(partial).parent_path(), dir.path());
    // The partial file has a dot name that begins with the target's name and ".part-", so it stays
    // hidden in the target's own folder.
    EXPECT_EQ(fs::path(partial).filename().string().rfind(".report.txt.part-", 0), 0u) << partial;
    dir.write(fs::path(partial).filename().string(), "new");
    // Another program took the name while the download ran.
    dir.write("report.txt", "theirs");
    // Settling picks the free name at the moment it moves the data, not when the download began.
    // The result is therefore report (1).txt, the other file keeps its contents, and the partial
    // file is gone.
    SettledDownload settled = settle_download(partial, wanted);
    EXPECT_EQ(settled.error, "");
    EXPECT_EQ(settled.path, folder + "/report (1).txt");
    EXPECT_EQ(read_file(dir / "report.txt"), "theirs");
    EXPECT_EQ(read_file(dir / "report (1).txt"), "new");
    EXPECT_FALSE(fs::exists(partial));
}

TEST(Downloads, ASettleThatCannotHappenSaysWhyAndKeepsTheData) {
    TempDir dir;
    SettledDownload settled = settle_download((dir / "missing.part").string(), (dir / "report.txt").string());
    EXPECT_EQ(settled.path, "");
    // A missing partial file gives "save: " plus the system's error text and an empty path, and it
    // creates nothing at the target.
    EXPECT_EQ(settled.error, "save: No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "report.txt"));
}

TEST(FailurePage, SaysWhichHostFailedAndWhyWithoutTheQuery) {
    // The query carries a token. The title shows only host and port, and the code line shows the
    // address without its query. The full address appears only in data-uri, with & escaped as
    // &amp;.
    std::string page = failure_page_html("http://127.0.0.1:9/farm?token=s3cret&client_id=x", "Could not connect: Connection refused");
    EXPECT_NE(page.find("<title>Could not open 127.0.0.1:9</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("Could not connect: Connection refused"), std::string::npos);
    EXPECT_NE(page.find("http://127.0.0.1:9/farm</code>"), std::string::npos);
    EXPECT_NE(page.find(">Retry</button>"), std::string::npos);
    // The address goes into the Retry button's data only, never into the text.
    EXPECT_NE(page.find("data-uri=\"http://127.0.0.1:9/farm?token=s3cret&amp;client_id=x\""), std::string::npos);
    size_t button = page.find("<button");
    EXPECT_EQ(page.substr(0, button).find("s3cret"), std::string::npos);
    // The text before the button, and everything after the opening tag's first '>', must lack the
    // token, which leaves the tag's attributes as its only place.
    EXPECT_EQ(page.substr(page.find('>', button)).find("s3cret"), std::string::npos);
}

TEST(FailurePage, EscapesWhatItShows) {
    // Both the reason and the address are escaped: <, >, " and & become entities, so no raw <b>
    // tag survives.
    std::string page = failure_page_html("https://a.example/<x>", "bad <b>\"cert\"</b> & more");
    EXPECT_NE(page.find("bad &lt;b&gt;&quot;cert&quot;&lt;/b&gt; &amp; more"), std::string::npos) << page;
    EXPECT_NE(page.find("https://a.example/&lt;x&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

// The port is named only when the address carries one other than its scheme's default, so 443 on
// https counts as none. User info and a "port=2" query are not read, and port 0 is still named.
TEST(FailurePage, NamesThePortWebKitRefused) {
    struct Case {
        const char* uri;
        const char* reason;
    } cases[] = {
        {"http://127.0.0.1:1/", "Not allowed to use restricted network port 1."},
        {"http://user:pw@localhost:6000/x?port=2", "Not allowed to use restricted network port 6000."},
        {"https://[::1]:25/", "Not allowed to use restricted network port 25."},
        {"http://127.0.0.1:0/", "Not allowed to use restricted network port 0."},
        // Without a port of its own, the address has none to name.
        {"http://[::1]/", "WebKit refused to load the address."},
        {"https://example.org:443/", "WebKit refused to load the address."},
        {"not an address:25", "WebKit refused to load the address."},
    };
    for (const auto& c : cases) EXPECT_EQ(refused_address_reason(c.uri), c.reason) << c.uri;
}

TEST(FailurePage, SaysHowLongTheServerWasWaitedFor) {
    // Milliseconds are shown as seconds, with whole values written without a decimal: 15000 gives
    // 15 s and 2500 gives 2.5 s.
    EXPECT_EQ(no_answer_reason(15'000), "The server did not answer within 15 s.");
    EXPECT_EQ(no_answer_reason(2'500), "The server did not answer within 2.5 s.");
}

}  // namespace
}  // namespace vantel::testing
