#pragma once

#include <QColor>
#include <QGLViewer/qglviewer.h>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corner_label.h"
#include "curve_filters.h"
#include "curve_store.h"
#include "dissection.h"
#include "frame_budget.h"
#include "frame_record.h"
#include "sample_values.h"
#include "scene_bounds.h"
#include "styled_drawing.h"
#include "view_style.h"
#include "wire_model.h"

class QResizeEvent;

namespace qglviewer {
class Camera;
class ManipulatedCameraFrame;
}
class DissectionFilter;
struct TrxFile;
class RegionFrame;
class RasterPicture;
struct RasterScene;
struct FrameCamera;
class VolumeSlices;

// The 3D view of one wire. The camera and its mouse/wheel manipulation come from QGLViewer;
// after every mouse or wheel event the viewer announces its camera frame, and it can take
// over the camera frame of another viewer.
class SubViewer : public QGLViewer {
  Q_OBJECT

 public:
  SubViewer();
  ~SubViewer() override;

  // Copies (or, given an rvalue, moves) a model into `wire`, and its polylines into the
  // viewer's store; requests no redraw. `wire` is changed through here: the store, the
  // dissection's filter and the drawing's caches follow the setters, never a direct write.
  void setWire(WireModel model);
  void setSnapshotName(QString name);
  // Hidden (on a page of a grid not shown): gives back its GL context, its frames and the
  // buffers in them; shown again, it makes them anew and draws as before (its colours and
  // camera kept). Nothing while it is shown or has no context.
  void releaseDrawing();
  // A large set: its input points in the compact store, drawn from there (the smooth curves
  // evaluated as they are drawn); `wire` is emptied. Null shows no curves. Requests no redraw.
  void setStore(std::shared_ptr<const CurveStore> curves);
  // The curves of a load: their points, and on the model path the model that draws them (whose
  // polylines `points` holds): as setWire or setStore, without copying the points again.
  void setCurves(std::shared_ptr<const CurveStore> points, std::optional<WireModel> model);
  // The input points of the curves shown, never null: the polylines of `wire` (made by
  // setWire) or the large set given to setStore. Dissection, rasteriser, picking, export,
  // bounds and values read them here.
  const std::shared_ptr<const CurveStore>& store() const { return store_; }
  // True when `wire` is the drawn form of the store (setWire); false for a large set drawn
  // from the store alone (setStore).
  bool showsModel() const { return showsModel_; }
  // The curves shown.
  std::size_t curveCount() const { return store_->curveCount(); }
  // The box the camera frames: the model's samples, or the store's smooth curves.
  WireBounds sceneBox() const;
  // Changes with every setWire and setStore, and with every change of the values: what the
  // caches of the drawing are made for. Never the same number twice in a process, so storage
  // freed and taken again at the same size is never taken for what it held before.
  std::uint64_t curvesGeneration() const { return curvesGeneration_; }
  std::uint64_t valuesGeneration() const { return valuesGeneration_; }

  // Written directly by the main window's colour slots and the curve-parameter hook.
  QColor wireColor;
  QColor backColor;
  WireModel wire;
  QString snapshotName;
  // The file this viewer shows, as it was given to the load; empty for a viewer filled by hand.
  QString sourcePath;
  // The arrays of that file when it is a TRX tractogram (values, groups), which an export to
  // TRX keeps; null otherwise.
  std::shared_ptr<const TrxFile> trxArrays;
  // The named groups of its curves (a TRX file's), which the dissection's choice of groups
  // picks from; null when the file has none.
  std::shared_ptr<const CurveGroups> curveGroups;
  // What is drawn beyond the plain curves; the window's View menu sets it in every viewer.
  ViewStyle style;
  // The curve picked with Shift+click in this viewer, and its input point nearest the click.
  WireSelection selection;
  // Set while the viewer draws one tile of a larger picture (a high-resolution figure).
  PictureTile tile;
  // A volume's slices under the curves; null for none.
  std::shared_ptr<VolumeSlices> volumeSlices;

  // The values along this viewer's curves that Color by Value can show: those its file came
  // with, and those worked out since (arc length, curvature, distances), one per key.
  const std::vector<NamedValues>& values() const { return values_; }
  // The values of `key`, or null.
  const NamedValues* valuesFor(const std::string& key) const;
  // Keeps `named` as the values of its key, in place of any before.
  void setValues(NamedValues named);
  // All of the viewer's values, in place of those before.
  void replaceValues(std::vector<NamedValues> all);
  // The unit of the coordinates, as the loaded file's format gives it ("mm" for the
  // streamline formats); empty when it does not say.
  const std::string& lengthUnit() const { return lengthUnit_; }
  void setLengthUnit(std::string unit) { lengthUnit_ = std::move(unit); }

  // The key that frames the whole scene in a viewer, like "Fit View" in the window.
  static constexpr int kFitKey = Qt::Key_R;

  // The drawing of a large set (and of a wire drawn with pixel tubes) takes the dissection's
  // shown curves and slab as its mask and clip planes, and Color by Value's values, map and
  // range, frame by frame (store_raster.h): changing them redraws and rebuilds nothing.

  // Whether this viewer draws with the program's own rasteriser rather than OpenGL's lines:
  // a large set, or a wire in tube mode whose swept tubes would be under half a pixel wide
  // when framed, shown as tubes of a width in pixels.
  bool drawsWithRaster() const;
  // Every frame at full detail at once, without a time budget or refinement: wire-snapshot.
  void setFullDetail(bool on) { fullDetail_ = on; }
  // The time one camera move may take, shared by the viewers of the window that draw with the
  // rasteriser (100 ms unless a test or a benchmark sets another).
  void setMoveBudget(double milliseconds) { moveBudgetMs_ = milliseconds; }
  // The rasteriser's picture holds every curve at full detail for the current camera.
  bool fullDetailShown() const;

  // What the viewer's last frame drew and how long it took; with the environment variable
  // WIREVIEWER_FRAME_LOG set, every frame also writes one line of it to standard error:
  //   frame NAME KIND curves=C points=P vertices=V share=S raster_ms=R frame_ms=F
  // KIND is wire (OpenGL's drawing of a wire model), moving (a frame with a time budget while
  // the camera moves), whole (every curve at once), shown (the rasteriser's last picture again),
  // slice (a slice of refinement, drawn between frames), or placeholder (the background only,
  // inside a resize, which a full frame follows at once). When refinement completes:
  //   settled NAME ms=T slices=N
  // with T the time from the camera stopping to the full picture.
  using FrameRecord = ::FrameRecord;
  const FrameRecord& lastFrame() const { return lastFrame_; }

  // The camera settings init gives every viewer (field of view, clipping coefficients).
  static void applyCameraSettings(qglviewer::Camera& camera);
  // Makes `bounds` the scene of this viewer's camera (see setSceneBounds); false leaves it.
  bool setSceneBounds(const WireBounds& bounds);
  // Frames the camera on its scene as for a screen of the given width / height ratio.
  void frameScene(double aspectRatio);
  // Fit View: frames the box last made the scene tightly (fitBoxInView), for a screen of the
  // given width / height ratio; the whole scene as frameScene does before any box was set.
  void fitView(double aspectRatio);
  // True when the wire has a sample that the camera shows with init's settings in a square
  // view: asked right after a load, before anything moved the camera, whether the wire can
  // be seen at all without framing. A wider view shows more, never less.
  bool wireInDefaultView() const;
  // This program's part of the help window (what the viewers, keys and menus do), as HTML.
  static QString programHelp();
  // The library's help window, once help() has made it; null before.
  QTabWidget* helpWindow() { return helpWidget(); }
  // Drops the pick (Escape does this), and its line in the status bar; nothing when none.
  void clearPick();

  // The dissection this viewer applies: the curves it shows and the slab that clips them.
  // By default it hides and clips nothing, and the viewer draws exactly as without one.
  const Dissection& dissection() const { return dissection_; }
  // Takes a new dissection and finds the curves it shows (only what changed is tested again;
  // the curve index is built the first time a region needs it). Requests a redraw.
  void setDissection(const Dissection& dissection);
  // Takes a dissection whose curves are found elsewhere (prepared off the GUI thread on
  // dissectionFilter(), then given to setDissection()): until then the viewer draws its regions
  // and slab but none of its curves, and counts none shown. A dissection that selects nothing
  // is taken at once, as setDissection() takes it.
  void holdDissection(const Dissection& dissection);
  // Whether the viewer holds a dissection whose curves are not found yet (holdDissection).
  bool dissectionPending() const { return dissectionPending_; }
  // Called when new curves come (setWire, setStore) while the dissection selects some: true when
  // the callee finds their curves elsewhere (the viewer then holds the dissection, as
  // holdDissection does), false to find them at once. Unset: at once.
  std::function<bool(SubViewer&)> onCurvesReplaced;
  // The dissection's filter of the current curves (made now if there is none), for work off
  // the GUI thread: a dissection prepared on it there (DissectionFilter::prepare) is then taken
  // by setDissection() at once. While it is prepared, the viewer must be given no dissection.
  std::shared_ptr<DissectionFilter> dissectionFilter();
  // The shortest and the longest of this viewer's curves by `measure` (as the length window
  // measures them); false when there is no curve.
  bool lengthsPresent(LengthMeasure measure, double& shortest, double& longest);
  // Curves the dissection shows, of curveCount().
  std::size_t shownCurveCount() const;
  // One entry per curve, non-zero where it is shown; null while the dissection hides none.
  const std::vector<std::uint8_t>* shownCurves() const;
  // The curves the dissection is decided on, as input points: store().
  std::shared_ptr<const CurveStore> dissectedStore() const { return store_; }
  // The slab as this view draws it: one that follows the camera through the camera's focus.
  Slab slabInView() const;
  // The point the camera looks at: on its view axis, at the depth of its pivot point.
  Vec3d focus() const;
  // The handle of region i, which the mouse drags and the wheel resizes.
  RegionFrame* regionFrame(std::size_t i) const;
  // Called after the mouse moved or resized one of this viewer's regions; the viewer holds
  // the new dissection already.
  std::function<void(SubViewer&)> onDissectionEdited;

 signals:
  // The signal's name is the viewer's given interface, kept for callers.
  void Viewer_Frame(qglviewer::ManipulatedCameraFrame* frame);

 public slots:
  void updateFrame(qglviewer::ManipulatedCameraFrame* thisframe);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void init() override;
  void draw() override;
  // A frame that OpenGL widgets draw inside their resize event never reaches the screen (the
  // paint that follows draws again); it draws only the background.
  // A viewer hidden in a grid (on a page not shown) makes no GL context and no frame: its
  // resize waits until it is shown, so a page of a large grid costs only its own viewers.
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QString helpString() const override;
  // Shift+click (the base class's selection binding): picks the curve under the mouse.
  void select(const QPoint& point) override;

 private:
  // The dissection's filter on the current curves; rebuilt when the wire or the store changes.
  DissectionFilter& filterForCurrentCurves();
  void syncRegionFrames();
  // Counts the shown curves' points in a rectangle of a picture of this size (colour bar).
  std::function<long(QRect)> drawnCurveCounter(QSize picture) const;
  void regionEditedByMouse(const RegionFrame* frame, double factor);
  int highlightedRegion() const;

  // The tube strips in buffers of this viewer's context, built the first time tubes are drawn.
  std::unique_ptr<TubeBuffer> tubeBuffer_;
  std::uint64_t tubeBufferGeneration_ = 0;  // of the curves the buffers hold
  Dissection dissection_;
  bool dissectionPending_ = false;  // held, its curves not found yet: none shown
  std::vector<std::uint8_t> noneShown_;  // the mask while pending
  std::shared_ptr<DissectionFilter> filter_;
  // The generation of the curves the filter was built on.
  std::uint64_t filterGeneration_ = 0;
  std::shared_ptr<const CurveStore> store_;
  bool showsModel_ = true;
  std::uint64_t curvesGeneration_ = 0;
  std::vector<NamedValues> values_;
  std::uint64_t valuesGeneration_ = 0;
  std::string lengthUnit_;
  std::vector<std::unique_ptr<RegionFrame>> regionFrames_;
  bool trackedMouse_ = false;  // mouse tracking as it was before regions asked for it

  // The file label and the colour bar over the frame, placed in the whole picture (which
  // `overlayTile`, when active, is a tile of).
  void drawOverlays(const PictureTile& overlayTile);
  // The large-set drawing, with the rasteriser's picture (raster_picture.h).
  FrameCamera frameCamera() const;
  RasterScene rasterScene() const;
  // The rasteriser draws the control points into its picture.
  bool controlPointsInPicture() const;
  void drawWithRaster();
  void drawOverPicture(const CurveStore& source);
  void drawPickOverPicturePoints(const WireModel& one);
  // A moving frame reached the screen: what showing it cost joins the next frames' budget.
  void movingFrameShown();
  void refineSlice();
  void settleNow();
  void selectFromRaster(const QPoint& point);
  // The samples of a curve at the wire settings' density, from the wire or the store.
  std::vector<Vec3d> pickedSamples(std::size_t curve) const;
  void record(const FrameRecord& frame);

  bool fullDetail_ = false;
  WireBounds sceneBox_;  // the box setSceneBounds last made the scene
  double moveBudgetMs_ = kMoveBudgetMs;
  bool inResize_ = false;
  bool resizeWhenShown_ = false;  // a resize came while hidden in a grid
  bool initialized_ = false;      // init has run once: the colours are set, maybe chosen since
  FrameRecord lastFrame_;
  std::unique_ptr<RasterPicture> raster_;
};
