/*
 * Handles Chromium switch lists. It splits a typed string into flags, treating double quotes as
 * grouping, and joins flags back the same way. It separates the arguments that follow
 * --webEngineArgs. It also merges the host's flags with the user's, so a later flag replaces an
 * earlier one with the same switch, while feature lists are combined.
 */
#include "chromium_flags.hpp"

#include <algorithm>

namespace norvan {
namespace {

// "--name=value" and "-name" name the same switch as "--name".
QString switchName(const QString& flag) {
  // A plain argument has no name, so the merge compares it as a whole string.
  if (!flag.startsWith('-')) return {};
  qsizetype start = 0;
  while (start < flag.size() && flag[start] == '-') ++start;
  const qsizetype eq = flag.indexOf('=');
  // "--lang=vi" and "-lang" both give "lang".
  return flag.mid(start, eq < 0 ? -1 : eq - start);
}

bool isFeatureList(const QString& name) {
  return name == "enable-features" || name == "disable-features" ||
         name == "enable-blink-features" || name == "disable-blink-features";
}

QStringList featureValues(const QString& flag) {
  const qsizetype eq = flag.indexOf('=');
  // Empty parts are skipped: "--enable-features=A,,B" gives A and B.
  return eq < 0 ? QStringList() : flag.mid(eq + 1).split(',', Qt::SkipEmptyParts);
}

}  // namespace

QStringList splitChromiumFlags(const QString& text) {
  QStringList out;
  QString current;
  bool quoted = false, inToken = false;
  for (const QChar c : text) {
    // Quotes only switch grouping on and off and are never kept. A lone `""` still yields an empty
    // flag because it sets inToken.
    if (c == '"') {
      quoted = !quoted;
      inToken = true;
    } else if (c.isSpace() && !quoted) {
      if (inToken) out << current;
      current.clear();
      inToken = false;
    } else {
      current += c;
      inToken = true;
    }
  }
  if (inToken) out << current;
  return out;
}

QString joinChromiumFlags(const QStringList& flags) {
  QStringList out;
  for (const QString& f : flags) {
    const bool spaced = std::any_of(f.begin(), f.end(), [](QChar c) { return c.isSpace(); });
    out << (spaced ? '"' + f + '"' : f);
  }
  return out.join(' ');
}

EngineArguments splitWebEngineArguments(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    // The marker matches in any case and belongs to neither half.
    if (arguments[i].compare(QLatin1String("--webEngineArgs"), Qt::CaseInsensitive) == 0)
      return {arguments.mid(0, i), arguments.mid(i + 1)};
  }
  return {arguments, {}};
}

QStringList mergeChromiumFlags(const QStringList& ours, const QStringList& user) {
  QStringList out;
  QStringList names;  // of out's entries; empty for a plain argument
  for (const QString& flag : ours + user) {
    const QString name = switchName(flag);
    // The user's flags come after ours, so they win: ours "--lang=en" and the user's "--lang=vi"
    // leave "--lang=vi" where ours stood.
    const qsizetype at = name.isEmpty() ? out.indexOf(flag) : names.indexOf(name);
    if (at < 0) {
      out << flag;
      names << name;
    } else if (isFeatureList(name)) {
      QStringList features = featureValues(out[at]);
      for (const QString& f : featureValues(flag))
        if (!features.contains(f)) features << f;
      // "--enable-features=A,B" followed by "-enable-features=B,C" becomes
      // "--enable-features=A,B,C", always written with two dashes.
      out[at] = "--" + name + '=' + features.join(',');
    } else {
      out[at] = flag;
    }
  }
  return out;
}

}  // namespace norvan
