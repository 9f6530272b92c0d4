// The updater's window-free half: versions, manifests, progress steps,
// status scripts, and signature verdicts compared with the real minisign.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/minisign.hpp"
#include "core/semver.hpp"
#include "core/update_release.hpp"

using namespace norvan;

// Parsing is strict: three numeric parts without leading zeros or a 'v', optional pre-release and
// build parts with no empty identifier or numeric leading zero, and no surrounding spaces. A
// hyphen inside an identifier is allowed, as in alpha.beta-2.
TEST(SemVer, ParsesOnlyTrueSemanticVersions) {
  for (const char* good : {"0.8.4", "1.0.0-rc.1", "1.0.0-alpha.beta-2+build.7", "10.20.30+meta"})
    EXPECT_TRUE(SemVer::parse(good)) << good;
  for (const char* bad : {"", "1.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", " 1.0.0",
                          "1.0.0 ", "1.0.0\");alert(1);//", "1.0.0-a..b", "1.2.3.4"})
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
}

TEST(SemVer, OrdersByPrecedence) {
  // Dereferences the parse results without checking them; every input in this test is in the good
  // form.
  const auto cmp = [](const char* a, const char* b) {
    return compare(*SemVer::parse(a), *SemVer::parse(b));
  };
  // Each row: lower < higher.
  const std::pair<const char*, const char*> ascending[] = {
      {"0.8.4", "0.8.5"},
      {"0.8.4", "0.9.0"},
      {"0.8.4", "1.0.0"},
      {"0.8.10", "0.9.0"},
      {"0.8.9", "0.8.10"},
      {"0.9.0-rc.1", "0.9.0"},
      {"0.9.0-alpha", "0.9.0-beta"},
      {"0.9.0-rc.2", "0.9.0-rc.10"},
      {"0.9.0-1", "0.9.0-alpha"},
      {"0.9.0-rc", "0.9.0-rc.1"},
  };
  // Rows cover numeric comparison (8.9 < 8.10, rc.2 < rc.10), a release above its pre-release, a
  // numeric identifier below an alphanumeric one, and a longer pre-release above its prefix. Both
  // directions are checked, so a comparator that ignores order cannot pass.
  for (const auto& [lo, hi] : ascending) {
    EXPECT_LT(cmp(lo, hi), 0) << lo << " < " << hi;
    EXPECT_GT(cmp(hi, lo), 0) << hi << " > " << lo;
  }
  EXPECT_EQ(cmp("0.8.4", "0.8.4+other.build"), 0);  // build metadata never counts
  EXPECT_GT(cmp("0.8.5-rc.1", "0.8.4"), 0);         // a pre-release of a later version is newer
}

TEST(UpdateManifest, ReadsThePlatformEntryOrTheTopLevelOne) {
  struct Case {
    const char* why;
    const char* json;
    const char* outcome;  // the url, or the error text
  } cases[] = {
      {"platform entry",
       R"({"version":"0.9.0","platforms":{"linux-x86_64":{"url":"https://u/a","signature":"c2ln"},"windows-x86_64":{"url":"https://u/w","signature":"x"}}})",
       "https://u/a"},
      {"single-platform manifest",
       R"({"version":"0.9.0","url":"https://u/t","signature":"c2ln","pub_date":"2026-01-02T03:04:05Z"})",
       "https://u/t"},
      {"offset date with fraction",
       R"({"version":"0.9.0","url":"https://u/t","signature":"s","pub_date":"2026-02-28T23:59:60.5+07:00"})",
       "https://u/t"},
      {"no entry for this platform",
       R"({"version":"0.9.0","platforms":{"windows-x86_64":{"url":"https://u/w","signature":"s"}}})",
       "the platform `linux-x86_64` was not found on the response `platforms` object"},
      {"no url", R"({"version":"0.9.0","signature":"s"})",
       "the `url` field was not set on the updater response"},
      {"no signature", R"({"version":"0.9.0","url":"https://u/t"})",
       "the `signature` field was not set on the updater response"},
      {"date that is no date",
       R"({"version":"0.9.0","url":"u","signature":"s","pub_date":"yesterday"})",
       "invalid value for `pub_date`: yesterday"},
      {"30 February",
       R"({"version":"0.9.0","url":"u","signature":"s","pub_date":"2026-02-30T00:00:00Z"})",
       "invalid value for `pub_date`: 2026-02-30T00:00:00Z"},
      {"version that would break a script",
       R"({"version":"9.9.9\"});alert(1);//","url":"u","signature":"s"})",
       "invalid value for `version`: 9.9.9\"});alert(1);//"},
      {"not JSON", "<html>", "the update manifest is not a JSON object"},
  };
  // readManifest gives either an error string or a Release, and a success is compared by its url,
  // so one column holds both outcomes. linux-x86_64 is the platform key here: it is picked among
  // several entries and named in the not-found error. pub_date must be a real moment: offsets,
  // fractions and a leap second pass, while free text and an impossible day of the month are
  // refused.
  for (const auto& c : cases) {
    const auto read = update::readManifest(c.json);
    const QString got = std::holds_alternative<QString>(read) ? std::get<QString>(read)
                                                              : std::get<update::Release>(read).url;
    EXPECT_EQ(got, QString::fromUtf8(c.outcome)) << c.why;
  }
}

TEST(UpdateManifest, EndpointIsHttpsOnly) {
  // download/updates.json is appended after the base's trailing slash; a plain http base or an
  // empty one gives no endpoint.
  EXPECT_EQ(update::endpoint("https://update.example.test/").value_or(""),
            "https://update.example.test/download/updates.json");
  EXPECT_FALSE(update::endpoint("http://update.example.test"));
  EXPECT_FALSE(update::endpoint(""));
}

namespace {

// Feeds chunk sizes into a fresh Progress and collects only the percentages that add() chose to
// report.
std::vector<int> reports(const char* length, std::initializer_list<qint64> chunks) {
  update::Progress p;
  p.setTotal(length);
  std::vector<int> out;
  for (const qint64 c : chunks)
    if (const auto percent = p.add(c)) out.push_back(*percent);
  return out;
}

}  // namespace

TEST(UpdateProgress, OneStatusPerTenPercentStepNeverPast100) {
  EXPECT_EQ(reports("1000", {250, 250, 250, 250}), (std::vector<int>{25, 50, 75, 100}));
  // 9 of 100 is under the first 10% step, so nothing is reported. Adding 10 reaches 19%, which
  // crosses a step and is reported as 19, not rounded down to 10.
  EXPECT_EQ(reports("100", {9, 10}), (std::vector<int>{19}));
  // Three bytes of 1000 is 0.3%, under the first step, so nothing is reported.
  EXPECT_EQ(reports("1000", {1, 1, 1}), (std::vector<int>{}));
  EXPECT_EQ(reports("", {500, 500}), (std::vector<int>{}));     // no Content-Length
  EXPECT_EQ(reports("1e3", {500, 500}), (std::vector<int>{}));  // not plain decimal
  // A zero total reports nothing.
  EXPECT_EQ(reports("0", {500}), (std::vector<int>{}));
  // A compressed answer runs past its length: capped, and 100 said once.
  EXPECT_EQ(reports("100", {95, 50, 50}), (std::vector<int>{95, 100}));
  std::vector<int> many;
  update::Progress p;
  p.setTotal("1000000");
  for (int i = 0; i < 1000; ++i)
    if (auto r = p.add(1000)) many.push_back(*r);
  // Each 1000-byte chunk is 0.1% of the total, so one report per 10% step gives 10 in all, ending
  // at 100.
  EXPECT_EQ(many.size(), 10u);
}

TEST(UpdateStatus, ScriptHasTheHookShapeWithLiteralsEscaped) {
  // The state becomes a lower-case name, the version is quoted as a string literal, and the number
  // and the flag are written bare.
  EXPECT_EQ(update::statusScript(update::State::Downloading, "0.9.0", 40, false),
            "window.__norvikUpdateStatus && window.__norvikUpdateStatus(\"downloading\", "
            "{version: \"0.9.0\", phanTram: 40, thuCong: false})");
  EXPECT_EQ(update::statusScript(update::State::Error, "", -1, true),
            "window.__norvikUpdateStatus && window.__norvikUpdateStatus(\"error\", "
            "{version: \"\", phanTram: -1, thuCong: true})");
  EXPECT_EQ(update::statusScript(update::State::UpToDate, "a\"</script>", -1, true),
            "window.__norvikUpdateStatus && window.__norvikUpdateStatus(\"uptodate\", "
            "{version: \"a\\\"\\u003C/script>\", phanTram: -1, thuCong: true})");
}

// ---- signatures, each verdict compared with the real minisign ---------------

namespace {

// In SetUp, generates two password-less key pairs and three signatures of the same 100004-byte
// file: a prehashed one with a trusted comment, a legacy one (-l) and one made with the other key.
// Each test then compares this code's verdict with the minisign binary's.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests are skipped, not failed, when the binary is absent, because every verdict here is
    // compared with it.
    if (QStandardPaths::findExecutable("minisign").isEmpty())
      GTEST_SKIP() << "minisign is not installed (scripts/install-deps adds it)";
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(run({"-G", "-W", "-p", path("k.pub"), "-s", path("k.sec")}), 0);
    ASSERT_EQ(run({"-G", "-W", "-p", path("other.pub"), "-s", path("other.sec")}), 0);
    // 100004 bytes, so the hashing below runs over many 7000-byte pieces.
    write("release.tar.gz", QByteArray(100'000, 'r') + "tail");
    ASSERT_EQ(run({"-S", "-s", path("k.sec"), "-m", path("release.tar.gz"), "-x", path("ED.sig"),
                   "-t", "norvan 0.9.0"}),
              0);
    ASSERT_EQ(
        run({"-S", "-l", "-s", path("k.sec"), "-m", path("release.tar.gz"), "-x", path("Ed.sig")}),
        0);
    ASSERT_EQ(
        run({"-S", "-s", path("other.sec"), "-m", path("release.tar.gz"), "-x", path("other.sig")}),
        0);
  }

  QString path(const QString& name) const { return dir_.path() + '/' + name; }
  QByteArray read(const QString& name) const {
    QFile f(path(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  void write(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
  }
  static int run(const QStringList& args) {
    QProcess p;
    p.start("minisign", args);
    p.waitForFinished(30'000);
    // A crash or timeout maps to -1, so it never equals the 0 exit code the callers require.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  // Our verdict for a signature file text and message, through the same
  // path as a manifest's `signature` field.
  bool ours(const QByteArray& sigFile, const QByteArray& message) const {
    // The whole key file and the whole signature file are base64-encoded, which is the form a
    // manifest carries.
    const auto key = minisign::parsePublicKey(read("k.pub").toBase64());
    const auto sig = minisign::parseSignatureField(sigFile.toBase64());
    if (!std::holds_alternative<minisign::PublicKey>(key) ||
        !std::holds_alternative<minisign::Signature>(sig))
      return false;
    minisign::Hasher h;
    // In pieces, as a download arrives.
    for (qsizetype at = 0; at < message.size(); at += 7'000) h.update(message.mid(at, 7'000));
    // verify gets both the streamed hash and the whole message; an empty result means accepted,
    // hence the negation.
    return !minisign::verify(std::get<minisign::PublicKey>(key), std::get<minisign::Signature>(sig),
                             h.finish(), QByteArrayView(message));
  }
  bool theirs(const QByteArray& sigFile, const QByteArray& message) const {
    write("case.sig", sigFile);
    write("case.bin", message);
    // Exit code 0 from minisign -V means the signature verified; -q silences its output.
    return run({"-V", "-q", "-p", path("k.pub"), "-m", path("case.bin"), "-x", path("case.sig")}) ==
           0;
  }

  // Holds the keys, the signatures and each case's files; it is removed along with the fixture.
  QTemporaryDir dir_;
};

// Line `n` (0-based) of a signature file replaced by `edit` of it.
QByteArray editLine(const QByteArray& file, int n,
                    const std::function<QByteArray(QByteArray)>& edit) {
  // Splitting on '\n' keeps the trailing empty part, so join restores every byte of the file
  // except the edited line.
  QList<QByteArray> lines = file.split('\n');
  lines[n] = edit(lines[n]);
  return lines.join('\n');
}

QByteArray editDecoded(const QByteArray& line, const std::function<void(QByteArray&)>& edit) {
  // The edit works on the decoded bytes, so the line stays valid base64 and only the intended
  // bytes change.
  QByteArray raw = QByteArray::fromBase64(line);
  edit(raw);
  return raw.toBase64();
}

}  // namespace

TEST_F(Minisign, EveryVerdictMatchesTheRealTool) {
  const QByteArray message = read("release.tar.gz");
  const QByteArray ed = read("ED.sig"), legacy = read("Ed.sig"), other = read("other.sig");
  QByteArray flipped = message;
  // Flips one bit at offset 5000 of the message.
  flipped[5'000] = static_cast<char>(flipped[5'000] ^ 1);
  const struct {
    const char* why;
    QByteArray sig;
    QByteArray message;
  } cases[] = {
      {"prehashed ED, good", ed, message},
      {"legacy Ed, good", legacy, message},
      {"one flipped byte in the file (ED)", ed, flipped},
      {"one flipped byte in the file (Ed)", legacy, flipped},
      {"truncated file", ed, message.left(message.size() - 1)},
      {"signed by another key (other key id)", other, message},
      {"another key's signature under our key id",
       editLine(other, 1,
                [&](QByteArray l) {
                  return editDecoded(l, [&](QByteArray& raw) {
                    // Copies bytes 2 to 9 of our signature line into the other key's line; the
                    // case name calls these the key id.
                    raw.replace(2, 8, QByteArray::fromBase64(ed.split('\n')[1]).mid(2, 8));
                  });
                }),
       message},
      {"wrong key id, good signature",
       editLine(ed, 1,
                [](QByteArray l) {
                  // Flips one bit inside the same byte range the previous case copied.
                  return editDecoded(
                      l, [](QByteArray& raw) { raw[3] = static_cast<char>(raw[3] ^ 0x40); });
                }),
       message},
      {"one flipped bit in the signature",
       editLine(ed, 1,
                [](QByteArray l) {
                  // Flips one bit at byte 40, which lies past that key id range.
                  return editDecoded(
                      l, [](QByteArray& raw) { raw[40] = static_cast<char>(raw[40] ^ 1); });
                }),
       message},
      {"ED relabelled Ed",
       editLine(ed, 1,
                [](QByteArray l) { return editDecoded(l, [](QByteArray& raw) { raw[1] = 'd'; }); }),
       message},
      {"Ed relabelled ED",
       editLine(legacy, 1,
                [](QByteArray l) { return editDecoded(l, [](QByteArray& raw) { raw[1] = 'D'; }); }),
       message},
      {"truncated base64", editLine(ed, 1, [](QByteArray l) { return l.left(l.size() - 4); }),
       message},
      {"base64 with a stray character",
       editLine(ed, 1, [](QByteArray l) { return l.insert(10, '*'); }), message},
      {"edited trusted comment", editLine(ed, 2, [](QByteArray l) { return l + "x"; }), message},
      {"trusted comment label removed", editLine(ed, 2, [](QByteArray l) { return l.mid(9); }),
       message},
      {"edited untrusted comment", editLine(ed, 0, [](QByteArray l) { return l + " (copy)"; }),
       message},
      {"global signature flipped",
       editLine(ed, 3,
                [](QByteArray l) {
                  return editDecoded(
                      l, [](QByteArray& raw) { raw[0] = static_cast<char>(raw[0] ^ 1); });
                }),
       message},
      {"no global signature", ed.left(ed.lastIndexOf("trusted comment")), message},
      {"empty signature", QByteArray(), message},
  };
  // Counts the cases this code accepted; the total catches a verifier that agrees with minisign
  // only by refusing everything.
  int accepted = 0;
  for (const auto& c : cases) {
    const bool mine = ours(c.sig, c.message);
    EXPECT_EQ(mine, theirs(c.sig, c.message)) << c.why;
    accepted += mine;
  }
  EXPECT_EQ(accepted, 3);  // both good forms and the untrusted-comment edit
}

TEST_F(Minisign, KeySettingMustBeAMinisignKeyFile) {
  EXPECT_TRUE(std::holds_alternative<minisign::PublicKey>(
      minisign::parsePublicKey(read("k.pub").toBase64())));
  EXPECT_EQ(read("k.pub").toBase64().size(), 152);
  // Refused inputs are empty or blank text, invalid base64, valid base64 of something else, and
  // the bare key line without its comment line: only a whole key file, base64-encoded, is
  // accepted.
  for (const QByteArray& bad : {QByteArray(), QByteArray("  "), QByteArray("not base64!"),
                                QByteArray("aGVsbG8="), read("k.pub").split('\n')[1]}) {
    EXPECT_TRUE(std::holds_alternative<QString>(minisign::parsePublicKey(bad))) << bad.data();
  }
  // An empty setting gets its own message, separate from the one for malformed keys.
  EXPECT_EQ(std::get<QString>(minisign::parsePublicKey("")), "no update public key is configured");
}
