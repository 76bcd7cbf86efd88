// Appends and replacements under faults, through the file seam: a full disk at every
// byte of a record, a failed write or sync, a stop in the middle, a last line without
// its line end, symlinked files.
#include "core/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/fault.h"
#include "logbook/log_file.h"
#include "support/faulty_file_io.h"
#include "support/station_fixture.h"

namespace velkar::testing {
namespace {

// Only the call differs between samples, so the tests can tell records apart by it. The closing
// "****" is the separator line that ends a record in the file.
logbook::LogRecord sample(const std::string& call) {
  return {"06-15-26", "12:34", "20M", "CW", call, "JOE", "599", "NEWINGTON", "CT", "", "NO", "NO", "NO", "****"};
}

// Turns a fault into its text so that a test can compare the whole message. Anything thrown that
// is not a core::Fault passes through, and a body that finishes gives "no fault".
std::string faultText(const std::function<void()>& body) {
  try {
    body();
  } catch (const core::Fault& f) {
    return f.what();
  }
  return "no fault";
}

TEST(Append, FullDiskAtEveryByteLeavesTheFileAsItWas) {
  // Each record byte, and the line end that comes first when the last line has none.
  struct Case {
    const char* name;
    // Null stands for no file at all, which must still be absent after the failed append.
    const char* before;
  };
  const Case cases[] = {
      {"a log ending on a line end", "W1AW\r\n"},
      {"a log whose last line has no line end", "W1AW"},
      {"no file yet", nullptr},
  };
  const std::string record = logbook::recordText(sample("K1ABC"));
  for (const Case& c : cases) {
    TempStationDir dir;
    // A last line without its end costs two bytes more, the CR LF put before the record. After
    // "W1AW" a record of N bytes needs N + 2, so room for N + 1 must still fail; after "W1AW\r\n"
    // it needs just N.
    const size_t needed = record.size() + (c.before && std::string(c.before).back() != '\n' ? 2 : 0);
    for (size_t space = 0; space < needed; ++space) {
      SCOPED_TRACE(std::string(c.name) + ", room for " + std::to_string(space) + " bytes");
      if (c.before) writeFile("log.dat", c.before);
      else core::deleteFile("log.dat");
      FaultyFileIo io;
      io.spaceLeft = static_cast<long long>(space);
      // Declared after io, so it is destroyed first and the seam never refers to a dead object.
      core::ScopedFileIo use(io);
      EXPECT_EQ("Cannot write file: log.dat: No space left on device",
                faultText([&] { core::appendFile("log.dat", record); }));
      // Bytes that did fit before the disk was full must be gone again, including a CR LF added to
      // the old last line.
      if (c.before) EXPECT_EQ(c.before, readFile("log.dat"));
      else EXPECT_FALSE(core::fileExists("log.dat"));
    }
  }
}

TEST(Append, EveryFailingCallLeavesTheFileAsItWas) {
  // Open, write, sync: whichever fails, the file is as before and the fault says why.
  TempStationDir dir;
  const std::string record = logbook::recordText(sample("K1ABC"));
  // Fails the first call, then the second, and so on, until a run has fewer calls than n and
  // succeeds.
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    // Written anew each round and without a line end, so the successful run must also show the
    // added CR LF.
    writeFile("log.dat", "OLD");
    FaultyFileIo io;
    io.failCall = n;
    std::string fault;
    {
      core::ScopedFileIo use(io);
      fault = faultText([&] { core::appendFile("log.dat", record); });
    }
    if (fault == "no fault") {
      EXPECT_EQ("OLD\r\n" + record, readFile("log.dat"));
      // The first clean run is number n, so n - 1 calls have failed before it. Requiring n above 2
      // proves that at least two calls went through the seam.
      EXPECT_GT(n, 2);
      break;
    }
    EXPECT_EQ("Cannot write file: log.dat: Input/output error", fault);
    EXPECT_EQ("OLD", readFile("log.dat"));
  }
}

TEST(Append, CommitsAreWholeAndCanBeUndone) {
  TempStationDir dir;
  writeFile("log.dat", "");
  core::TextFileWriter out("log.dat", core::TextFileWriter::Mode::Append);
  logbook::writeRecord(out, sample("K1ABC"));
  EXPECT_EQ("", readFile("log.dat"));  // nothing reaches the file before the commit
  out.commit();
  // Taken between the two commits: this is the length at which the file holds K1ABC and nothing of
  // N2XYZ.
  const off_t one = out.committedLength();
  EXPECT_EQ(logbook::recordText(sample("K1ABC")), readFile("log.dat"));
  logbook::writeRecord(out, sample("N2XYZ"));
  out.commit();
  // The second record is already committed, so this must shorten the file itself and not just drop
  // waiting text.
  out.cutBackTo(one);
  out.close();
  EXPECT_EQ(logbook::recordText(sample("K1ABC")), readFile("log.dat"));
}

TEST(Append, LastLineWithoutLineEndTakesNewRecordsCleanly) {
  // An editor that saves without a final newline: CR LF, bare LF and a lone separator.
  struct Case {
    const char* name;
    std::string before;
  };
  const std::string first = logbook::recordText(sample("W1AW"));
  // Taking two characters off the first case removes the CR LF after "****". Without a new line
  // end, the next record's date would join that separator line and the two records would run
  // together.
  const Case cases[] = {
      {"separator line without a line end", first.substr(0, first.size() - 2)},
      {"bare LF line ends, the last one missing",
       "06-15-26\n12:34\n20M\nCW\nW1AW\nJOE\n599\nNEWINGTON\nCT\n\nNO\nNO\nNO\n****"},
      {"blanks after the separator line, no line end", first.substr(0, first.size() - 2) + "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStationDir dir;
    writeFile("log.dat", c.before);
    core::appendFile("log.dat", logbook::recordText(sample("K1ABC")));
    // The second append meets a file that now ends properly, so the repair must work once and not
    // disturb the records that follow.
    core::appendFile("log.dat", logbook::recordText(sample("N2XYZ")));
    core::ItemReader in(std::string("log.dat"));
    std::vector<std::string> calls;
    logbook::LogRecord r;
    while (logbook::nextRecord(in, r)) calls.push_back(r.call);
    EXPECT_EQ((std::vector<std::string>{"W1AW", "K1ABC", "N2XYZ"}), calls);
  }
}

TEST(NewFile, AFaultLeavesTheOldFileAndNoScratchFile) {
  // A full disk at any byte: the message names the file, not its scratch file.
  TempStationDir dir;
  const std::string text(10000, 'x');
  // From no room at all to one byte short of the 10000 the text needs.
  for (long long space : {0LL, 1LL, 4096LL, 9999LL}) {
    SCOPED_TRACE(space);
    writeFile("cw.dat", "old");
    FaultyFileIo io;
    io.spaceLeft = space;
    core::ScopedFileIo use(io);
    EXPECT_EQ("Cannot write file: cw.dat: No space left on device",
              faultText([&] { core::replaceFile("cw.dat", [&](core::TextFileWriter& out) { out.write(text); }); }));
    EXPECT_EQ("old", readFile("cw.dat"));
    EXPECT_FALSE(core::fileExists("cw.dat.new"));
  }
}

TEST(NewFile, StoppedAtAnyCallLeavesTheOldOrTheNewFile) {
  TempStationDir dir;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    // Only cw.dat is reset: a scratch file left by a stopped round stays, so later rounds must
    // also work with one in the way.
    writeFile("cw.dat", "old");
    FaultyFileIo io;
    io.killAtCall = n;
    bool killed = false;
    try {
      core::ScopedFileIo use(io);
      core::replaceFile("cw.dat", [&](core::TextFileWriter& out) { out.write("new"); });
    } catch (const FaultyFileIo::Killed&) {
      killed = true;
    }
    const std::string now = readFile("cw.dat");
    EXPECT_TRUE(now == "old" || now == "new") << now;
    if (!killed) {
      // A run that was not stopped has no excuse to leave the old text.
      EXPECT_EQ("new", now);
      break;
    }
  }
}

TEST(NewFile, ASymlinkStaysALinkAndItsTargetChanges) {
  TempStationDir dir;
  ASSERT_EQ(0, ::mkdir("elsewhere", 0755));
  writeFile("elsewhere/cw.dat", "old");
  ASSERT_EQ(0, ::symlink("elsewhere/cw.dat", "cw.dat"));
  core::replaceFile("cw.dat", [](core::TextFileWriter& out) { out.write("new"); });
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. Renaming a new file over the name
  // cw.dat would have left a regular file here.
  ASSERT_EQ(0, ::lstat("cw.dat", &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("new", readFile("elsewhere/cw.dat"));
  EXPECT_FALSE(core::fileExists("cw.dat.new"));
  EXPECT_FALSE(core::fileExists("elsewhere/cw.dat.new"));
}

TEST(NewFile, TakesTheModeAndGroupOfTheFileItReplaces) {
  // A group-shared log stays shared and a private one private, whatever the umask; a
  // copy of another file (modeFrom) is as private as that file; behind a link, the
  // target's mode counts.
  TempStationDir dir;
  // Giving a file to any group needs root, so other users check the modes only.
  const bool root = ::geteuid() == 0;
  const gid_t group = 100;
  struct Case {
    const char* name;
    mode_t mode;
    bool linked;
    bool copy;
  };
  const Case cases[] = {
      {"group-shared", 0660, false, false},           {"private", 0600, false, false},
      {"read by the group", 0640, false, false},      {"private, linked", 0600, true, false},
      {"a copy of a private log", 0600, false, true},
  };
  ASSERT_EQ(0, ::mkdir("elsewhere", 0755));
  // Makes the umask matter: a file created with 0660 under 022 gets 0640 and loses the group's
  // write bit, so the mode has to be set explicitly to match.
  const mode_t mask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink("log.dat");
    ::unlink("log.dat.bak");
    const std::string target = c.linked ? "elsewhere/log.dat" : "log.dat";
    writeFile(target, "old");
    if (c.linked) {
      ASSERT_EQ(0, ::symlink(target.c_str(), "log.dat"));
    }
    // Set by chmod, which ignores the umask, because the mode given when a file is created does
    // not.
    ASSERT_EQ(0, ::chmod(target.c_str(), c.mode));
    if (root) {
      ASSERT_EQ(0, ::chown(target.c_str(), static_cast<uid_t>(-1), group));
    }
    // Behind a link the target is examined, and for a copy the new .bak file, since log.dat is
    // then only the source of the mode.
    const std::string made = c.copy ? "log.dat.bak" : target;
    core::replaceFile(
        c.copy ? "log.dat.bak" : "log.dat", [](core::TextFileWriter& out) { out.write("new"); },
        c.copy ? "log.dat" : "");
    struct stat st {};
    ASSERT_EQ(0, ::stat(made.c_str(), &st));
    EXPECT_EQ("new", readFile(made));
    EXPECT_EQ(c.mode, st.st_mode & 07777);
    if (root) {
      EXPECT_EQ(group, st.st_gid);
    }
  }
  ::umask(mask);
}

}  // namespace
}  // namespace velkar::testing

namespace velkar::testing {
namespace {

// A station file that waits on a FIFO's writer would hang the test: the alarm ends it.
struct HangGuard {
  // SIGALRM ends the whole test program by default, so the 60 seconds cover all the kinds
  // together.
  HangGuard() { ::alarm(60); }
  // Cancels the pending alarm, which would otherwise kill whatever test is running later.
  ~HangGuard() { ::alarm(0); }
};

TEST(SpecialFiles, AreRefusedByNameForEveryReadAndWrite) {
  TempStationDir dir;
  HangGuard guard;
  struct Kind {
    const char* name;
    // Returns nothing because the ASSERT macros leave their function with a plain return.
    std::function<void(const std::string&)> make;
  };
  const Kind kinds[] = {
      {"a link to an endless device", [](const std::string& p) { ASSERT_EQ(0, ::symlink("/dev/urandom", p.c_str())); }},
      {"a link to /dev/null", [](const std::string& p) { ASSERT_EQ(0, ::symlink("/dev/null", p.c_str())); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600)); }},
  };
  const std::string notRegular = ": not a regular file (a device, FIFO or socket)";
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // The name must be free, as symlink and mkfifo both fail on an existing one.
    core::deleteFile("log.dat");
    k.make("log.dat");
    EXPECT_EQ("Cannot read file: log.dat" + notRegular, faultText([] { core::ItemReader in("log.dat"); }));
    EXPECT_EQ("Cannot read file: log.dat" + notRegular, faultText([] { core::readFileFrom("log.dat", 0); }));
    EXPECT_EQ("Cannot write file: log.dat" + notRegular, faultText([] { core::appendFile("log.dat", "x\r\n"); }));
    // Replacing works through a scratch file and could succeed without ever opening log.dat, so
    // the refusal has to be tested here too, and no scratch file may remain.
    EXPECT_EQ("Cannot write file: log.dat" + notRegular,
              faultText([] { core::replaceFile("log.dat", [](core::TextFileWriter& out) { out.writeLine("x"); }); }));
    EXPECT_FALSE(core::fileExists(core::scratchPathOf("log.dat")));
    core::TextFileWriter other("other.dat", core::TextFileWriter::Mode::Write);
    // Copying reads log.dat and writes other.dat; the fault must name the source.
    EXPECT_EQ("Cannot read file: log.dat" + notRegular, faultText([&] { core::copyFileInto("log.dat", other); }));
  }
}

}  // namespace
}  // namespace velkar::testing
