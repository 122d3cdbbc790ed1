// The places of the program's own windows in screen pixels: from Qt's
// device-independent geometry at any scale, and on sway from its layout
// tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "ui/OwnWindowAreas.h"
#include "ui/SwayWindows.h"

namespace brellix {
namespace {

TEST(OwnWindowAreas, FrameGeometryInScreenPixels) {
  const struct {
    const char* what;
    QRect frame, screen;
    qreal ratio;
    QPoint primary;
    TArea area;
  } cases[] = {
      {"unscaled", {100, 50, 413, 410}, {0, 0, 1920, 1080}, 1, {0, 0}, {100, 50, 513, 460}},
      {"scale 2", {100, 50, 413, 410}, {0, 0, 960, 540}, 2, {0, 0}, {200, 100, 1026, 920}},
      // Partly covered pixels count.
      {"scale 1.5", {101, 51, 11, 11}, {0, 0, 1280, 720}, 1.5, {0, 0}, {151, 76, 168, 93}},
      // A second screen to the right keeps its own top-left in device pixels.
      {"second screen", {1930, 10, 100, 20}, {1920, 0, 960, 540}, 2, {0, 0}, {1940, 20, 2140, 60}},
      // Left of the primary screen: negative screen pixels.
      {"left of the primary", {0, 0, 50, 50}, {0, 0, 800, 600}, 1, {800, 0}, {-800, 0, -750, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScreenPixelsOf(c.frame, c.screen, c.ratio, c.primary), c.area);
  }
}

TEST(OwnWindowAreas, EveryShownWindowAndNoHiddenOne) {
  QWidget shown;
  shown.setGeometry(120, 80, 200, 100);
  shown.show();
  QWidget hidden;
  hidden.setGeometry(500, 500, 50, 50);
  std::vector<TArea> areas;
  ASSERT_TRUE(ShownOwnWindowAreas(areas));  // offscreen: places are known
  const QRect frame = shown.frameGeometry();
  const TArea expected{frame.x(), frame.y(), frame.x() + frame.width(), frame.y() + frame.height()};
  EXPECT_NE(std::find(areas.begin(), areas.end(), expected), areas.end());
  for (const TArea& area : areas) EXPECT_NE(area.Left, 500);
  shown.hide();
  ASSERT_TRUE(ShownOwnWindowAreas(areas));
  for (const TArea& area : areas) EXPECT_NE(area.Left, frame.x());
}

TEST(SwayWindows, WindowsOfTheProcessInThePrimaryOutputsPixels) {
  // Two outputs, the primary at layout (0, 0) with scale 2; a floating
  // window of process 77 with a title bar, one of it on another workspace,
  // and another program's window.
  const QByteArray outputs = R"([
    {"name": "HEADLESS-2", "active": true, "rect": {"x": 960, "y": 0, "width": 800, "height": 600},
     "scale": 1, "transform": "normal"},
    {"name": "HEADLESS-1", "active": true, "rect": {"x": 0, "y": 0, "width": 960, "height": 540},
     "scale": 2, "transform": "normal"}])";
  const QByteArray tree = R"({"id": 1, "nodes": [{"id": 2, "nodes": [
      {"id": 3, "nodes": [], "floating_nodes": [
        {"id": 10, "pid": 77, "visible": true,
         "rect": {"x": 40, "y": 60, "width": 413, "height": 400},
         "deco_rect": {"x": 0, "y": 0, "width": 413, "height": 20}},
        {"id": 11, "pid": 78, "visible": true,
         "rect": {"x": 500, "y": 250, "width": 300, "height": 200},
         "deco_rect": {"x": 0, "y": 0, "width": 0, "height": 0}}]},
      {"id": 4, "nodes": [
        {"id": 12, "pid": 77, "visible": false,
         "rect": {"x": 0, "y": 0, "width": 100, "height": 100}}], "floating_nodes": []}]}]})";
  std::vector<TArea> areas;
  int windows = 0;
  ASSERT_TRUE(SwayWindowAreas(tree, outputs, 77, areas, windows));
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(areas, (std::vector<TArea>{{80, 80, 906, 920}}));

  // A rotated primary output, or answers that are no answers: unknown.
  QByteArray rotated = outputs;
  rotated.replace(R"("scale": 2, "transform": "normal")", R"("scale": 2, "transform": "90")");
  EXPECT_FALSE(SwayWindowAreas(tree, rotated, 77, areas, windows));
  EXPECT_FALSE(SwayWindowAreas(QByteArray(), outputs, 77, areas, windows));
  EXPECT_FALSE(SwayWindowAreas(tree, "{}", 77, areas, windows));
}

}  // namespace
}  // namespace brellix
