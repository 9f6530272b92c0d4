#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/main_window.hpp"

using namespace norvan;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile f(dir.path() + "/" + name);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return f.fileName();
}

// Delivers a drag-enter and a drop of `paths` to the widget the view renders into.
bool dropOn(QWidget* target, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  const QPointF at(50, 50);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace

TEST(MainWindow, TakesFileDropsAndPassesAcceptedImagesInOrder) {
  QWebEngineProfile profile;
  MainWindow window(&profile);
  EXPECT_EQ(window.objectName(), "main");
  EXPECT_EQ(window.windowTitle(), "Norvan");
  EXPECT_EQ(window.minimumSize(), QSize(1140, 640));
  window.show();
  window.view()->setHtml("<html><body>drop here</body></html>");
  QWidget* target = window.view()->focusProxy() ? window.view()->focusProxy() : window.view();

  QTemporaryDir dir;
  const QString jpg = writeFile(dir, "IMG_001.JPG", "jpeg-bytes");
  const QString tiff = writeFile(dir, "scan.TIFF", "tiff-bytes");
  const QString txt = writeFile(dir, "notes.txt", "text");
  std::vector<std::vector<DroppedFile>> events;
  window.onFilesDropped = [&](std::vector<DroppedFile> files) {
    events.push_back(std::move(files));
  };

  EXPECT_TRUE(dropOn(target, {jpg, tiff, txt}));
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].size(), 2u);
  EXPECT_EQ(events[0][0].name, "IMG_001.JPG");
  EXPECT_EQ(events[0][0].bytes, QByteArray("jpeg-bytes"));
  EXPECT_EQ(events[0][1].name, "scan.TIFF");

  // Nothing acceptable: the host still takes the drop (the page never sees
  // files), and the handler gets an empty list, which sends no event.
  const QString gif = writeFile(dir, "anim.gif", "gif");
  EXPECT_TRUE(dropOn(target, {gif, dir.path()}));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[1].empty());
}

int main(int argc, char** argv) {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
