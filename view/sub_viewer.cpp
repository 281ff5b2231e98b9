#include "sub_viewer.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QKeyEvent>

#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>
#include <utility>

#include "color_bar.h"
#include "corner_label.h"
#include "curve_pick.h"
#include "dissection_drawing.h"
#include "dissection_filter.h"
#include "pixel_tubes.h"
#include "region_frame.h"
#include "raster_picture.h"
#include "spin_decay.h"
#include "volume_drawing.h"
#include "wire_settings.h"

namespace {

// A number no cache of the process was made for before.
std::uint64_t nextGeneration() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

SubViewer::SubViewer()
    : QGLViewer(nullptr, Qt::WindowFlags()),
      store_(std::make_shared<const CurveStore>()),
      curvesGeneration_(nextGeneration()),
      valuesGeneration_(nextGeneration()) {
  // The program keeps no state between runs: no .qglviewer.xml in the current folder.
  setStateFileName(QString());
  // Escape belongs to the pick; quitting is the window's Ctrl+Q, never a single key.
  setShortcut(EXIT_VIEWER, 0);
  setKeyDescription(Qt::Key_Escape, tr("Clears the pick in this viewer"));
  setKeyDescription(kFitKey, tr("Frames the whole wire (the group's wires in a group), as View > Fit View"));
  // The View menu's keys belong to the window and act on every viewer in it.
  setKeyDescription(Qt::Key_T, tr("Tubes on or off, in every viewer (View > Tubes)"));
  setKeyDescription(Qt::Key_P, tr("Control points on or off, in every viewer (View > Control Points)"));
  setKeyDescription(Qt::Key_D, tr("Depth cue on or off, in every viewer (View > Depth Cue)"));
  setKeyDescription(Qt::Key_1, tr("Every curve in the wire colour (View > Single Wire Color)"));
  setKeyDescription(Qt::Key_2, tr("Each curve in its own colour (View > Color by Curve)"));
  setKeyDescription(Qt::Key_3, tr("Colour by the curve's direction (View > Color by Direction)"));
  setKeyDescription(Qt::Key_L, tr("File names in the viewers' corners on or off (View > File Labels)"));
  setKeyDescription(Qt::Key_4, tr("Colour by a value along the curves, on one scale (View > Color by Value)"));
  setKeyDescription(Qt::Key_Z, tr("A volume's axial slice shown or hidden, in every viewer (View > Axial Slice)"));
  setKeyDescription(Qt::Key_Y, tr("A volume's coronal slice shown or hidden (View > Coronal Slice)"));
  setKeyDescription(Qt::Key_X, tr("A volume's sagittal slice shown or hidden (View > Sagittal Slice)"));
  setKeyDescription(Qt::Key_BracketRight, tr("The slice last chosen a voxel forward (View > Slice Forward)"));
  setKeyDescription(Qt::Key_BracketLeft, tr("The slice last chosen a voxel back (View > Slice Back)"));
  setKeyDescription(Qt::Key_V, tr("The next volume of a 4D file (View > Next Volume)"));
  setMouseBindingDescription(Qt::ShiftModifier, Qt::LeftButton,
                             tr("Picks the curve under the mouse and names it in the status bar; on empty space, clears"),
                             false);
  // A region under the mouse takes the drag whatever the modifiers; its left button moves it
  // (as the right one does) rather than turning it, which a sphere or an axis-aligned box
  // cannot show.
  setMouseBinding(Qt::ControlModifier, Qt::LeftButton, QGLViewer::FRAME, QGLViewer::TRANSLATE);
  trackedMouse_ = hasMouseTracking();
  raster_ = std::make_unique<RasterPicture>();
  connect(&raster_->settleTimer, &QTimer::timeout, this, [this] { settleNow(); });
  connect(&raster_->sliceTimer, &QTimer::timeout, this, [this] { refineSlice(); });
  connect(&raster_->figureTimer, &QTimer::timeout, this, [this] {
    if (raster_->figureDone()) update();
  });
  connect(this, &QOpenGLWidget::frameSwapped, this, [this] { movingFrameShown(); });
  // A flick's spin slows down and stops; the picture then settles as after a release.
  auto* spin = new SpinDecay(camera()->frame());
  connect(spin, &SpinDecay::stopped, this, [this] {
    if (drawsWithRaster()) raster_->settleTimer.start(0);
  });
}

SubViewer::~SubViewer() {
  // The frames leave the library's grabber pool with them, before the base goes.
  regionFrames_.clear();
  // The buffers belong to this viewer's context, which the base destroys after this.
  if (tubeBuffer_ && tubeBuffer_->built() && context() != nullptr) {
    makeCurrent();
    tubeBuffer_->release();
    doneCurrent();
  }
}

// The caller hands over its own copy, so the model is moved, never copied a second time;
// its points are copied once, into the store.
void SubViewer::setWire(WireModel model) {
  auto points = std::make_shared<const CurveStore>(CurveStore::fromPolylines(model.polylines));
  setCurves(std::move(points), std::move(model));
}

void SubViewer::setSnapshotName(QString name) { snapshotName = std::move(name); }

void SubViewer::setStore(std::shared_ptr<const CurveStore> curves) { setCurves(std::move(curves), std::nullopt); }

void SubViewer::setCurves(std::shared_ptr<const CurveStore> points, std::optional<WireModel> model) {
  store_ = points != nullptr ? std::move(points) : std::make_shared<const CurveStore>();
  showsModel_ = model.has_value();
  wire = model ? std::move(*model) : WireModel();
  curvesGeneration_ = nextGeneration();
  // Values belong to the curves they were read or worked out for.
  valuesGeneration_ = nextGeneration();
  // The dissection's counts are those of the new curves at once, or once found elsewhere.
  if (dissection_.selects()) {
    if (onCurvesReplaced && onCurvesReplaced(*this)) {
      holdDissection(dissection_);
    } else {
      dissectionPending_ = false;
      filterForCurrentCurves();
    }
  }
}

WireBounds SubViewer::sceneBox() const { return shownBounds(showsModel_ ? &wire : nullptr, *store_); }

const NamedValues* SubViewer::valuesFor(const std::string& key) const {
  for (const NamedValues& v : values_)
    if (v.key == key) return &v;
  return nullptr;
}

void SubViewer::setValues(NamedValues named) {
  valuesGeneration_ = nextGeneration();
  for (NamedValues& v : values_) {
    if (v.key == named.key) {
      v = std::move(named);
      return;
    }
  }
  values_.push_back(std::move(named));
}

void SubViewer::replaceValues(std::vector<NamedValues> all) {
  values_ = std::move(all);
  valuesGeneration_ = nextGeneration();
}

void SubViewer::updateFrame(qglviewer::ManipulatedCameraFrame* thisframe) {
  if (thisframe == nullptr) return;
  // Read into our own buffer: Frame::matrix() hands out a buffer shared by all frames.
  GLdouble m[16];
  thisframe->getMatrix(m);
  GLdouble before[16];
  camera()->frame()->getMatrix(before);
  camera()->frame()->setFromMatrix(m);
  // Draw now, inside the sender's event, so every coupled view shows the same camera.
  repaint();
  // The sender's camera came to rest (its mouse was released): so does this one.
  if (std::equal(m, m + 16, before)) settleNow();
}

void SubViewer::mousePressEvent(QMouseEvent* event) {
  QGLViewer::mousePressEvent(event);
  emit Viewer_Frame(camera()->frame());
}

void SubViewer::mouseReleaseEvent(QMouseEvent* event) {
  QGLViewer::mouseReleaseEvent(event);
  emit Viewer_Frame(camera()->frame());
  // A released camera that does not spin on is at rest: refine at once.
  if (drawsWithRaster() && !camera()->frame()->isSpinning()) raster_->settleTimer.start(0);
}

void SubViewer::mouseMoveEvent(QMouseEvent* event) {
  QGLViewer::mouseMoveEvent(event);
  emit Viewer_Frame(camera()->frame());
}

void SubViewer::wheelEvent(QWheelEvent* event) {
  QGLViewer::wheelEvent(event);
  emit Viewer_Frame(camera()->frame());
}

// The base init is deliberately not called, and the scene centre and radius keep the base
// class's values.
void SubViewer::init() {
  // A context made again (releaseDrawing) keeps the colours of the first one.
  if (!initialized_) {
    backColor = QColor(255, 255, 255, 255);
    wireColor = QColor(0, 0, 0, 255);
  }
  initialized_ = true;
  glDisable(GL_LIGHTING);
  applyCameraSettings(*camera());
}

void SubViewer::applyCameraSettings(qglviewer::Camera& camera) {
  camera.setFieldOfView(std::acos(-1.0) / 3.0);
  camera.setZNearCoefficient(0.01);
  camera.setZClippingCoefficient(5.0);
}

bool SubViewer::setSceneBounds(const WireBounds& bounds) {
  if (!::setSceneBounds(*camera(), bounds)) return false;
  sceneBox_ = bounds;
  return true;
}

void SubViewer::frameScene(double aspectRatio) {
  // Before init the field of view is still the base class's; the fit needs the viewer's own.
  applyCameraSettings(*camera());
  ::frameScene(*camera(), aspectRatio);
}

void SubViewer::fitView(double aspectRatio) {
  applyCameraSettings(*camera());
  const WireBounds own = sceneBox();
  const bool ownScene = !own.empty && own.min == sceneBox_.min && own.max == sceneBox_.max;
  if (sceneBox_.empty) {
    ::frameScene(*camera(), aspectRatio);
  } else if (ownScene) {
    // Its own curves: framed on their points. A scene shared with coupled viewers: its box.
    fitPointsInView(*camera(), *store_, aspectRatio);
  } else {
    fitBoxInView(*camera(), sceneBox_, aspectRatio);
  }
}

bool SubViewer::wireInDefaultView() const {
  qglviewer::Camera probe(*camera());
  applyCameraSettings(probe);
  probe.setScreenWidthAndHeight(1, 1);
  return anySampleInView(probe, wire);
}

void SubViewer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == kFitKey && event->modifiers() == Qt::NoModifier) {
    fitView(height() > 0 ? double(width()) / height() : 1.0);
    update();
    // The coupled viewers of a group follow, as after a mouse event.
    emit Viewer_Frame(camera()->frame());
    return;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    clearPick();
    return;
  }
  QGLViewer::keyPressEvent(event);
}

QString SubViewer::helpString() const { return programHelp(); }

QString SubViewer::programHelp() {
  return tr(
      "<h2>Wire Viewer</h2>"
      "<p>Shows 3D curve files as smooth wires, one viewer per file, two per row. The viewers of a "
      "curve group or of several files opened together are coupled: turn one and all follow.</p>"
      "<h3>Mouse</h3>"
      "<ul><li>Left button: turn the camera around the wire.</li>"
      "<li>Right button: move the camera sideways.</li>"
      "<li>Middle button or wheel: zoom.</li>"
      "<li>Double click with the middle button: frame the whole wire.</li>"
      "<li>Shift + left click on a curve: pick it. It is drawn wider, in orange, with its input point "
      "nearest the click in yellow, and the status bar names its file, its number, its points and its "
      "length (polyline and smooth curve). Shift + left click on empty space clears the pick.</li>"
      "<li>On a volume's slice: Shift + left drag moves its plane along its axis, the status bar "
      "giving its place in mm and in voxels; right drag sets the intensity window (across: the "
      "level, up and down: the width).</li></ul>"
      "<h3>Keys (click into a viewer first)</h3>"
      "<ul><li>R: frame the whole wire (in a group, all of the group's wires).</li>"
      "<li>T: tubes, lit from the camera, instead of lines. P: control points. D: depth cue (far "
      "lines fade towards the background). 1, 2, 3: one wire colour, a colour per curve, colour by "
      "direction (|x|, |y|, |z| of the tangent as red, green, blue). 4: colour by a value along the "
      "curves (arc length, curvature, a file's scalars, the distance to another viewer's wire) on one "
      "scale, chosen in a dialog. L: file names in the corners. "
      "These switch every viewer of the window, as the View menu does.</li>"
      "<li>Escape: clear the pick. Ctrl+Q: quit.</li>"
      "<li>Page Down, Page Up: the next or previous page of a grid too large for the window "
      "(View &gt; Next Page, Previous Page).</li>"
      "<li>H: this help. The Keyboard and Mouse tabs list every binding.</li>"
      "<li>Z, Y, X: a volume's axial, coronal and sagittal slice shown or hidden. ] and [: the one "
      "last chosen a voxel forward or back. V: the next volume of a 4D file. Ctrl+1 to Ctrl+6: the "
      "superior, inferior, anterior, posterior, left and right views.</li></ul>"
      "<h3>Menus</h3>"
      "<ul><li>File &gt; Load Wire (Ctrl+O): one curve file (.cve).</li>"
      "<li>File &gt; Load Curve Group&hellip;: a .grp file; one coupled viewer per curve file it names.</li>"
      "<li>File &gt; Open Files&hellip;: one or several files of any supported format, coupled.</li>"
      "<li>File &gt; Save Dissection&hellip;, Load Dissection&hellip;: the dissection as a file; Export Shown "
      "Curves&hellip;: the active viewer's shown curves as .tck or .cve, their points unchanged.</li>"
      "<li>File &gt; Open Values&hellip;: a .tsf of values for the viewer in focus. File &gt; Save "
      "View&hellip;, Load View&hellip;: the camera, the View menu's choices, the colours and the colour "
      "scale in a view file, which wire-snapshot --view draws the same.</li>"
      "<li>File &gt; Quit (Ctrl+Q).</li>"
      "<li>Color &gt; wire color, background color: the colours of the last viewer.</li>"
      "<li>View &gt; Fit View: frame the wires in every viewer.</li>"
      "<li>View &gt; Tubes, Control Points, Depth Cue, Single Wire Color, Color by Curve, Color by "
      "Direction, File Labels: what every viewer draws (keys above). Link Cameras: off, each viewer "
      "keeps its own camera and Fit View frames each on its own wire.</li>"
      "<li>Dissection &gt; Include or Exclude Sphere or Box: a region at the camera's focus; over a "
      "region, a drag moves it and the wheel resizes it. Slab, its thickness and facing: clip what "
      "is drawn. Length Window&hellip;: the shortest and longest curve shown. Clear. Link Dissection: "
      "one dissection for every viewer, or each its own. The status bar counts the curves shown.</li>"
      "<li>Help &gt; Keys and Mouse: this help. Help &gt; About: the version.</li>"
      "<li>File &gt; Open Volume&hellip;: a NIfTI volume drawn as slices under the curves. Volume &gt; "
      "Intensity&hellip;, Colormap, Opacity&hellip;: how its slices are drawn. Help &gt; About Data: per "
      "file, how it is placed in scanner space (for a volume, its sform, qform or voxel sizes).</li></ul>"
      "<p>Files can also be given on the command line or dropped onto the window.</p>");
}

namespace {

// Makes this frame show its tile of the whole picture. Where the picture fits OpenGL's
// viewport limit, the frame takes the whole picture's projection and a viewport of the whole
// picture's size, moved so that the tile falls onto the frame: every vertex lands where it
// lands in the whole picture, pixel for pixel. Beyond the limit the projection is narrowed to
// the tile instead, which rounds differently in the last bits. True for the first way.
bool loadTileProjection(const qglviewer::Camera& camera, const PictureTile& tile, QSize frame) {
  qglviewer::Camera whole(camera);
  whole.setScreenWidthAndHeight(tile.picture.width(), tile.picture.height());
  GLdouble projection[16];
  whole.getProjectionMatrix(projection);
  const int W = tile.picture.width();
  const int H = tile.picture.height();
  // The frame's left and bottom edges in the picture, in OpenGL's bottom-up rows.
  const int left = tile.origin.x();
  const int bottom = H - tile.origin.y() - frame.height();
  GLint limit[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, limit);
  glMatrixMode(GL_PROJECTION);
  if (W <= limit[0] && H <= limit[1]) {
    glViewport(-left, -bottom, W, H);
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    return true;
  }
  const double w = frame.width();
  const double h = frame.height();
  glLoadIdentity();
  glTranslated((W - 2.0 * left - w) / w, (H - 2.0 * bottom - h) / h, 0.0);
  glScaled(W / w, H / h, 1.0);
  glMultMatrixd(projection);
  glMatrixMode(GL_MODELVIEW);
  return false;
}

}  // namespace

void SubViewer::resizeEvent(QResizeEvent* event) {
  if (isHidden() && parentWidget() != nullptr) {
    resizeWhenShown_ = true;
    return;
  }
  inResize_ = true;
  QGLViewer::resizeEvent(event);
  inResize_ = false;
}

void SubViewer::releaseDrawing() {
  if (!isHidden() || context() == nullptr) return;
  if (tubeBuffer_ && tubeBuffer_->built()) {
    makeCurrent();
    tubeBuffer_->release();
    doneCurrent();
  }
  // What the widget does when it moves to another window: its context and frames go, and it
  // makes them again once it is shown.
  QEvent change(QEvent::WindowChangeInternal);
  QGLViewer::event(&change);
  resizeWhenShown_ = true;
}

void SubViewer::showEvent(QShowEvent* event) {
  QGLViewer::showEvent(event);
  if (!resizeWhenShown_) return;
  resizeWhenShown_ = false;
  QResizeEvent resize(size(), size());
  resizeEvent(&resize);
}

void SubViewer::drawOverlays(const PictureTile& overlayTile) {
  // Overlays are placed in the whole picture, which a tile is part of.
  const qreal ratio = devicePixelRatioF() * style.pixelScale;
  const QSize picture = tile.active() ? tile.picture : QSize(width(), height()) * devicePixelRatioF();
  if (style.labels && !sourcePath.isEmpty()) {
    const QImage label = cornerLabelImage(QFileInfo(sourcePath).fileName(), backColor, ratio);
    const int margin = static_cast<int>(6 * ratio);
    if (margin + label.height() <= picture.height() && margin + label.width() <= picture.width())
      drawPictureImage(label, margin, margin, overlayTile);
  }
  if (style.coloring == CurveColoring::value && style.scale.colorBar) {
    const NamedValues* shown = valuesFor(style.scale.value);
    // Named from the key, so a viewer without the values names them as one with them does.
    const QString unit = shown != nullptr && !shown->unit.empty() ? QString::fromStdString(shown->unit)
                                                                 : computedValueUnit(style.scale.value, lengthUnit());
    const QString title = colorBarTitle(valueDisplayName(style.scale.value), unit);
    const QImage bar = colorBarImage(style.scale, title, backColor, ratio, picture.height(), picture.width() * 2 / 5);
    const QPoint at = colorBarPlace(picture, bar.size(), ratio, drawnCurveCounter(picture),
                                    style.labels && !sourcePath.isEmpty());
    drawPictureImage(bar, at.x(), at.y(), overlayTile);
  }
}

void SubViewer::draw() {
  if (inResize_) {
    // OpenGL widgets draw a frame inside their resize event that never reaches the screen:
    // the paint that follows draws again, and only that one is shown. A frame of a large wire
    // takes long, so this one shows the background only and asks for that paint.
    glClearColor(static_cast<float>(backColor.redF()), static_cast<float>(backColor.greenF()),
                 static_cast<float>(backColor.blueF()), static_cast<float>(backColor.alphaF()));
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    update();
    FrameRecord placeholder;
    placeholder.kind = "placeholder";
    record(placeholder);
    return;
  }
  QElapsedTimer clock;
  clock.start();
  // A tile drawn through a viewport of the whole picture places overlays as the whole picture does.
  const bool wholeViewport = tile.active() && loadTileProjection(*camera(), tile, QSize(width(), height()) * devicePixelRatioF());
  const PictureTile overlayTile = wholeViewport ? PictureTile() : tile;
  glEnable(GL_MULTISAMPLE);
  glEnable(GL_BLEND);
  // The same factor on both sides: a covered pixel becomes wire * (wire + background).
  glBlendFunc(GL_SRC_COLOR, GL_SRC_COLOR);
  glClearColor(static_cast<float>(backColor.redF()), static_cast<float>(backColor.greenF()),
               static_cast<float>(backColor.blueF()), static_cast<float>(backColor.alphaF()));
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const bool raster = drawsWithRaster();
  // Tube buffers are large; they are kept only while tubes are shown.
  // Tube buffers are made for one generation of the curves, whatever storage a new model takes.
  if (tubeBuffer_ && tubeBuffer_->built() && (!style.tubes || raster || tubeBufferGeneration_ != curvesGeneration_))
    tubeBuffer_->release();
  tubeBufferGeneration_ = curvesGeneration_;
  const NamedValues* valued = style.coloring == CurveColoring::value ? valuesFor(style.scale.value) : nullptr;
  const SampleValues* shownValues = valued != nullptr ? &valued->samples : nullptr;
  if (raster) {
    // A wire that changed since the dissection was applied is filtered again first.
    if (dissection_.selects()) filterForCurrentCurves();
    drawWithRaster();
    if (!dissection_.regions.empty()) drawRegions(dissection_.regions, highlightedRegion());
    drawSlabPlanes(dissection_.slab, camera()->sceneRadius());
  } else if (dissection_.isEmpty()) {
    if (style.isPlain() && !selection.any()) {
      wire.drawWire(true, false, false, -1, -1, wireColor);
    } else {
      if (style.tubes && !tubeBuffer_) tubeBuffer_ = std::make_unique<TubeBuffer>();
      drawStyledWire(wire, style, wireColor, backColor, selection, tubeBuffer_.get(), nullptr, shownValues,
                     valuesGeneration_);
    }
  } else {
    // A wire that changed since the dissection was applied is filtered again first.
    if (dissection_.selects()) filterForCurrentCurves();
    const std::vector<std::uint8_t>* shown = shownCurves();
    if (style.tubes && !tubeBuffer_) tubeBuffer_ = std::make_unique<TubeBuffer>();
    beginSlabClip(slabInView());
    drawStyledWire(wire, style, wireColor, backColor, selection, tubeBuffer_.get(), shown, shownValues, valuesGeneration_);
    endSlabClip();
    drawRegions(dissection_.regions, highlightedRegion());
    drawSlabPlanes(dissection_.slab, camera()->sceneRadius());
  }
  if (volumeSlices) {
    // After the curves, with the depth test: the rasteriser's frame left its depths too.
    beginSlabClip(slabInView());
    volumeSlices->draw();
    endSlabClip();
  }
  glDisable(GL_MULTISAMPLE);
  glDisable(GL_BLEND);
  drawOverlays(overlayTile);
  if (!raster) {
    FrameRecord frame;
    frame.kind = "wire";
    frame.curves = wire.samples.size();
    for (const std::vector<Vec3d>& curve : wire.samples) frame.vertices += curve.size();
    for (const Polyline& line : wire.polylines) frame.points += line.size();
    frame.frameMs = static_cast<double>(clock.nsecsElapsed()) * 1e-6;
    record(frame);
  } else {
    lastFrame_.frameMs = static_cast<double>(clock.nsecsElapsed()) * 1e-6;
  }
}

// The shown curves' samples (a large set's input points) as the whole picture shows them, so
// that every tile of a figure places the colour bar as the whole picture does; at most about
// 50,000 of them, evenly taken.
std::function<long(QRect)> SubViewer::drawnCurveCounter(QSize picture) const {
  qglviewer::Camera whole(*camera());
  whole.setScreenWidthAndHeight(picture.width(), picture.height());
  const std::vector<std::uint8_t>* shown = shownCurves();
  std::vector<QPoint> points;
  const auto add = [&](const Vec3d& p) {
    const qglviewer::Vec v = whole.projectedCoordinatesOf(qglviewer::Vec(p.x, p.y, p.z));
    if (v.z >= 0.0 && v.z <= 1.0) points.emplace_back(static_cast<int>(v.x), static_cast<int>(v.y));
  };
  constexpr std::uint64_t kMostPoints = 50000;
  if (!wire.samples.empty()) {
    std::uint64_t total = 0;
    for (const std::vector<Vec3d>& curve : wire.samples) total += curve.size();
    const std::uint64_t stride = std::max<std::uint64_t>(1, total / kMostPoints);
    std::uint64_t k = 0;
    for (std::size_t c = 0; c < wire.samples.size(); ++c) {
      if (shown != nullptr && (c >= shown->size() || (*shown)[c] == 0)) {
        k += wire.samples[c].size();
        continue;
      }
      for (const Vec3d& p : wire.samples[c])
        if (k++ % stride == 0) add(p);
    }
  } else {
    const CurveStore& curves = *store_;
    const std::uint64_t stride = std::max<std::uint64_t>(1, curves.pointCount() / kMostPoints);
    std::uint64_t k = 0;
    for (std::size_t c = 0; c < curves.curveCount(); ++c) {
      const std::uint32_t n = curves.pointCount(c);
      if ((shown != nullptr && (c >= shown->size() || (*shown)[c] == 0)) || !curves.curveAvailable(c)) {
        k += n;
        continue;
      }
      for (std::uint32_t i = 0; i < n; ++i)
        if (k++ % stride == 0) add(curves.point(c, i));
    }
  }
  return [points = std::move(points)](QRect r) {
    return static_cast<long>(std::count_if(points.begin(), points.end(), [&](const QPoint& p) { return r.contains(p); }));
  };
}

namespace {

// A click this close to a curve on the screen picks it.
constexpr double kPickPixels = 5.0;

QString lengthText(double length) { return QString::number(length, 'g', 6); }

// The label and the pick text name the file, not its directory.
QString shownFileName(const QString& path) {
  return path.isEmpty() ? QStringLiteral("wire") : QFileInfo(path).fileName();
}

// The main window's status bar, when the viewer sits in one.
void showStatus(QWidget* viewer, const QString& text) {
  auto* window = qobject_cast<QMainWindow*>(viewer->window());
  if (window == nullptr) return;
  if (text.isEmpty()) {
    window->statusBar()->clearMessage();
  } else {
    window->statusBar()->showMessage(text);
  }
}

}  // namespace

void SubViewer::clearPick() {
  if (!selection.any()) return;
  selection = WireSelection{};
  showStatus(this, QString());
  update();
}

void SubViewer::select(const QPoint& point) {
  if (drawsWithRaster()) {
    selectFromRaster(point);
  } else {
    GLdouble modelViewProjection[16];
    camera()->getModelViewProjectionMatrix(modelViewProjection);
    const CurvePick pick =
        pickCurve(wire, modelViewProjection, width(), height(), point.x(), point.y(), kPickPixels, shownCurves());
    selection = WireSelection{pick.curve, pick.point};
  }
  QString text;
  if (selection.any()) {
    const auto c = static_cast<std::size_t>(selection.curve);
    const Polyline points = c < store_->curveCount() ? store_->polyline(c) : Polyline{};
    text = QStringLiteral("%1: curve %2 of %3, %4 points, length %5 (polyline), %6 (smooth curve)")
               .arg(shownFileName(sourcePath))
               .arg(c + 1)
               .arg(store_->curveCount())
               .arg(points.size())
               .arg(lengthText(pathLength(points)), lengthText(pathLength(pickedSamples(c))));
  }
  showStatus(this, text);
  update();
}

bool SubViewer::lengthsPresent(LengthMeasure measure, double& shortest, double& longest) {
  if (curveCount() == 0) return false;
  const std::vector<double>& lengths = filterForCurrentCurves().measuredLengths(measure);
  const auto [low, high] = std::minmax_element(lengths.begin(), lengths.end());
  shortest = *low;
  longest = *high;
  return true;
}

DissectionFilter& SubViewer::filterForCurrentCurves() {
  if (!filter_ || filterGeneration_ != curvesGeneration_) {
    filter_ = std::make_shared<DissectionFilter>(store_);
    filterGeneration_ = curvesGeneration_;
    filter_->setGroups(curveGroups);
    // A held dissection is found off the GUI thread, on this filter.
    if (!dissectionPending_) filter_->apply(dissection_);
  }
  filter_->setGroups(curveGroups);
  return *filter_;
}

std::shared_ptr<DissectionFilter> SubViewer::dissectionFilter() {
  filterForCurrentCurves();
  return filter_;
}

void SubViewer::holdDissection(const Dissection& dissection) {
  if (!dissection.selects()) {
    setDissection(dissection);
    return;
  }
  dissection_ = dissection;
  dissectionPending_ = true;
  noneShown_.assign(curveCount(), 0);
  syncRegionFrames();
  update();
}

void SubViewer::setDissection(const Dissection& dissection) {
  dissection_ = dissection;
  dissectionPending_ = false;
  std::vector<std::uint8_t>().swap(noneShown_);
  if (dissection_.selects()) filterForCurrentCurves().apply(dissection_);
  syncRegionFrames();
  update();
}

std::size_t SubViewer::shownCurveCount() const {
  if (dissectionPending_) return 0;
  if (!dissection_.selects() || !filter_) return curveCount();
  return filter_->shownCount();
}

const std::vector<std::uint8_t>* SubViewer::shownCurves() const {
  if (dissectionPending_) return &noneShown_;
  if (!dissection_.selects() || !filter_) return nullptr;
  return &filter_->shown();
}

Vec3d SubViewer::focus() const {
  const qglviewer::Vec position = camera()->position();
  const qglviewer::Vec direction = camera()->viewDirection();
  const qglviewer::Vec pivot = camera()->pivotPoint();
  return cameraFocus({position.x, position.y, position.z}, {direction.x, direction.y, direction.z},
                     {pivot.x, pivot.y, pivot.z});
}

Slab SubViewer::slabInView() const {
  const qglviewer::Vec position = camera()->position();
  const qglviewer::Vec direction = camera()->viewDirection();
  const qglviewer::Vec pivot = camera()->pivotPoint();
  return ::slabInView(dissection_.slab, {position.x, position.y, position.z}, {direction.x, direction.y, direction.z},
                      {pivot.x, pivot.y, pivot.z});
}

RegionFrame* SubViewer::regionFrame(std::size_t i) const {
  return i < regionFrames_.size() ? regionFrames_[i].get() : nullptr;
}

void SubViewer::syncRegionFrames() {
  const std::vector<Region>& regions = dissection_.regions;
  if (regionFrames_.size() > regions.size()) {
    if (mouseGrabber() != nullptr) {
      for (std::size_t i = regions.size(); i < regionFrames_.size(); ++i) {
        if (mouseGrabber() == regionFrames_[i].get()) setMouseGrabber(nullptr);
      }
    }
    regionFrames_.resize(regions.size());
  }
  while (regionFrames_.size() < regions.size()) {
    auto frame = std::make_unique<RegionFrame>(camera());
    const RegionFrame* handle = frame.get();
    QObject::connect(frame.get(), &qglviewer::ManipulatedFrame::manipulated, this,
                     [this, handle] { regionEditedByMouse(handle, 1.0); });
    QObject::connect(frame.get(), &RegionFrame::resizeRequested, this,
                     [this, handle](double factor) { regionEditedByMouse(handle, factor); });
    regionFrames_.push_back(std::move(frame));
  }
  for (std::size_t i = 0; i < regions.size(); ++i) regionFrames_[i]->show(regions[i]);
  // The frames notice the mouse only while it is tracked.
  setMouseTracking(regions.empty() ? trackedMouse_ : true);
}

void SubViewer::regionEditedByMouse(const RegionFrame* frame, double factor) {
  std::size_t i = 0;
  while (i < regionFrames_.size() && regionFrames_[i].get() != frame) ++i;
  if (i >= dissection_.regions.size()) return;
  Dissection edited = dissection_;
  const qglviewer::Vec at = frame->position();
  edited.regions[i] = edited.regions[i].movedTo({at.x, at.y, at.z}).scaled(factor);
  if (!edited.regions[i].valid()) return;
  setDissection(edited);
  if (onDissectionEdited) onDissectionEdited(*this);
}

int SubViewer::highlightedRegion() const {
  for (std::size_t i = 0; i < regionFrames_.size(); ++i) {
    if (mouseGrabber() == regionFrames_[i].get()) return static_cast<int>(i);
  }
  return -1;
}

// The rasteriser's part of the viewer (raster_picture.h): what a frame is drawn from, and the
// frames, refinement and picking that follow the camera.

namespace {

bool frameLogOn() {
  static const bool on = !qEnvironmentVariableIsEmpty("WIREVIEWER_FRAME_LOG");
  return on;
}

QString viewerName(const SubViewer& viewer) {
  return viewer.sourcePath.isEmpty() ? QStringLiteral("viewer") : QFileInfo(viewer.sourcePath).fileName();
}

// How many times its size a figure is drawn at: lines as many pixels wide.
double pixelScaleOf(const SubViewer& viewer) { return viewer.style.pixelScale > 0.0 ? viewer.style.pixelScale : 1.0; }

// The viewers of the window that draw with the rasteriser share one camera move's budget:
// a coupled viewer repaints inside the event of the one that moved.
int rasterViewersIn(const SubViewer& viewer) {
  int count = 0;
  QWidget* window = viewer.window();
  if (auto* self = qobject_cast<SubViewer*>(window)) count += self->drawsWithRaster() ? 1 : 0;
  for (const SubViewer* other : window->findChildren<SubViewer*>()) {
    if (other->isVisible() && other->drawsWithRaster()) ++count;
  }
  return std::max(1, count);
}

}  // namespace

FrameCamera SubViewer::frameCamera() const {
  return frameCameraOf(*camera(), width(), height(), devicePixelRatioF(), tile);
}

RasterScene SubViewer::rasterScene() const {
  RasterScene scene;
  scene.source = store_;
  scene.camera = frameCamera();
  scene.shown = shownCurves();
  scene.slab = slabInView();
  scene.style = &style;
  scene.values = valuesFor(style.scale.value);
  scene.valuesGeneration = valuesGeneration_;
  scene.backColor = backColor;
  scene.wireColor = wireColor;
  scene.devicePixelRatio = devicePixelRatioF();
  scene.controlPoints = controlPointsInPicture();
  return scene;
}

// A wire model drawn here for its figure effects has its control points drawn over the picture
// (drawOverPicture); every other set has them in the picture.
bool SubViewer::controlPointsInPicture() const {
  return style.controlPoints && !(showsModel_ && style.hasFigureEffects());
}

bool SubViewer::drawsWithRaster() const {
  if (!showsModel_) return true;
  // Figure effects are the rasteriser's.
  if (style.hasFigureEffects() && !wire.samples.empty()) return true;
  // A wire whose tubes were not built keeps its lines in tube mode.
  if (!style.tubes || wire.samples.empty() || tubesMissing(wire)) return false;
  const Vec3d middle = raster_->wireMiddle(wire, curvesGeneration_);
  // As wide as the tubes show at the wire's middle, in this view as the camera stands now.
  const qglviewer::Vec eye = camera()->position();
  const double dx = eye.x - middle.x;
  const double dy = eye.y - middle.y;
  const double dz = eye.z - middle.z;
  const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  return !sweptTubesVisible(tubePixelsAt(kTubeRadius, distance, height() * devicePixelRatioF(), camera()->fieldOfView()));
}

bool SubViewer::fullDetailShown() const { return raster_->fullDetailShown(rasterScene()); }

void SubViewer::record(const FrameRecord& frame) {
  lastFrame_ = frame;
  if (!frameLogOn()) return;
  std::fprintf(stderr, "frame %s %s curves=%llu points=%llu vertices=%llu share=%.4g raster_ms=%.2f frame_ms=%.2f\n",
               viewerName(*this).toUtf8().constData(), frame.kind, static_cast<unsigned long long>(frame.curves),
               static_cast<unsigned long long>(frame.points), static_cast<unsigned long long>(frame.vertices),
               frame.share, frame.rasterMs, frame.frameMs);
  std::fflush(stderr);
}

void SubViewer::drawWithRaster() {
  QElapsedTimer clock;
  clock.start();
  RasterPicture::Drawn drawn = raster_->draw(rasterScene(), fullDetail_, moveBudgetMs_ / rasterViewersIn(*this));
  drawOverPicture(*store_);
  drawn.frame.frameMs = static_cast<double>(clock.nsecsElapsed()) * 1e-6;
  record(drawn.frame);
  if (drawn.moving) raster_->movingFrameDrawn();
}

// What is drawn over the rasteriser's picture: the control points of a wire model drawn here
// for its figure effects (against the picture's depths, as the model's own drawing draws
// them), and the picked curve.
void SubViewer::drawOverPicture(const CurveStore& source) {
  // A wire model drawn here for its figure effects keeps its control points, drawn over the
  // picture (and against its depths) as the model's own drawing draws them.
  if (showsModel() && style.controlPoints && style.hasFigureEffects()) {
    setDrawingPixelScale(static_cast<float>(pixelScaleOf(*this)));
    glEnable(GL_BLEND);
    beginSlabClip(slabInView());
    drawWirePasses(wire, false, false, true, -1, -1, wireColor, shownCurves());
    endSlabClip();
    setDrawingPixelScale(1.0f);
  }
  // The picked curve over the picture, as for a wire model.
  const auto picked = static_cast<std::size_t>(selection.curve);
  if (selection.any() && picked < source.curveCount()) {
    WireModel one;
    one.polylines.push_back(source.polyline(picked));
    one.samples.push_back(pickedSamples(picked));
    // The control points are drawn already: in the picture, or over it for a wire model.
    if (style.controlPoints) {
      drawPickOverPicturePoints(one);
      return;
    }
    drawPickHighlight(one.samples.front(), static_cast<float>(pixelScaleOf(*this)));
    glEnable(GL_BLEND);
    one.drawWire(false, false, style.controlPoints, 0, selection.point, wireColor);
  }
}

// The picked curve over a picture whose control points are drawn already, as the model's
// drawing draws it: the highlight over everything, then the picked point and the curve's
// control points over the highlight (at their own depth, which the picture holds). Elsewhere
// the points are the picture's own, never blended twice: the highlight marks its pixels in the
// stencil buffer, and only there are the points drawn again.
void SubViewer::drawPickOverPicturePoints(const WireModel& one) {
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT);
  if (stencilBits > 0) {
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  }
  drawPickHighlight(one.samples.front(), static_cast<float>(pixelScaleOf(*this)));
  glEnable(GL_BLEND);
  glDepthFunc(GL_LEQUAL);
  if (stencilBits > 0) glDisable(GL_STENCIL_TEST);
  one.drawWire(false, false, false, 0, selection.point, wireColor);
  if (stencilBits > 0) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    one.drawWire(false, false, true, 0, selection.point, wireColor);
  }
  glPopAttrib();
}

void SubViewer::movingFrameShown() { raster_->movingFrameShown(); }

void SubViewer::settleNow() {
  raster_->settleTimer.stop();
  if (fullDetail_ || !raster_->hasShown() || !drawsWithRaster() || !isVisible()) return;
  if (raster_->settle(rasterScene()) == RasterPicture::Settling::redraw) update();
}

void SubViewer::refineSlice() {
  if (!raster_->refining()) return;
  const RasterPicture::Slice slice = raster_->refineSlice(frameCamera(), isVisible());
  if (slice.stopped) {
    update();
    return;
  }
  record(slice.record);
  if (slice.show) update();
  if (slice.done && frameLogOn()) {
    std::fprintf(stderr, "settled %s ms=%lld slices=%zu\n", viewerName(*this).toUtf8().constData(), slice.settledMs,
                 slice.slices);
    std::fflush(stderr);
  }
}

void SubViewer::selectFromRaster(const QPoint& point) {
  const std::shared_ptr<const CurveStore> source = store_;
  selection = WireSelection{};
  const qreal ratio = devicePixelRatioF();
  const KeyHit hit = raster_->shownKeyNear((point.x() + 0.5) * ratio, (point.y() + 0.5) * ratio, kPickPixels * ratio);
  if (!hit.found) return;
  GLdouble modelViewProjection[16];
  camera()->getModelViewProjectionMatrix(modelViewProjection);
  // Curves share their key's bits 2^24 apart: the candidate whose points come nearest.
  std::size_t curve = raster_key::curveOf(hit.key);
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t c = curve; c < source->curveCount(); c += std::size_t{1} << raster_key::kCurveBits) {
    const Polyline line = source->polyline(c);
    for (const Vec3d& p : line) {
      const ScreenPoint s = projectToScreen(p, modelViewProjection, width(), height());
      const double d = s.visible ? std::hypot(point.x() - s.x, point.y() - s.y) : std::numeric_limits<double>::infinity();
      if (d < best) {
        best = d;
        curve = c;
        selection.point = static_cast<int>(&p - line.data());
      }
    }
  }
  selection.curve = static_cast<int>(curve);
}

std::vector<Vec3d> SubViewer::pickedSamples(std::size_t curve) const {
  if (showsModel_) return curve < wire.samples.size() ? wire.samples[curve] : std::vector<Vec3d>{};
  return curve < store_->curveCount() ? curveSamplesOf(*store_, curve) : std::vector<Vec3d>{};
}
