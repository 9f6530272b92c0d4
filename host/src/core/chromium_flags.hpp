#pragma once
// The web engine reads its Chromium switches from QTWEBENGINE_CHROMIUM_FLAGS
// and, only while that variable is unset, from the arguments after
// --webEngineArgs. The host sets the variable for switches of its own, so it
// merges the user's switches from both places into it.
#include <QString>
#include <QStringList>

namespace norvan {

// Splits the variable's text as the web engine does: on white space, with
// double quotes grouping (and removed).
QStringList splitChromiumFlags(const QString& text);
// The reverse: a switch with white space in it is double-quoted.
QString joinChromiumFlags(const QStringList& flags);

struct EngineArguments {
  QStringList application;  // the arguments without --webEngineArgs and what follows it
  QStringList engine;       // the switches after --webEngineArgs (matched case-insensitively)
};
EngineArguments splitWebEngineArguments(const QStringList& arguments);

// `ours` followed by `user` (the variable's switches, then the command
// line's) with each switch once: a later value of a switch replaces an
// earlier one where it stands, so the user's values win; the feature lists
// (--enable-features and the like) are united instead, since Chromium
// would keep only the last of them.
QStringList mergeChromiumFlags(const QStringList& ours, const QStringList& user);

}  // namespace norvan
