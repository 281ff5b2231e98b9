/*
 * Turns the JSON text of a dissection into a Dissection and back again, and moves that text to and
 * from disk. Reading goes from text to a JsonValue tree, and then one checker per section walks
 * its part of the tree, testing types and ranges as it copies. The first fault sets the message
 * and its false travels up through the callers, so one load reports one fault. Writing joins the
 * text by hand from small number, point and string helpers, so a member added to the format needs
 * a change in both its checker and formatDissection.
 */
#include "dissection_file.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <sys/stat.h>

#include "atomic_file.h"
#include "json_value.h"
#include "quoted_token.h"
#include "whole_file.h"

namespace {

// Both the check on reading and the text on writing use this, so changing it makes files saved
// earlier unreadable.
constexpr const char* kFormat = "wire-viewer dissection";
// Compared as a double, so 1 and 1.0 in a file both match. formatDissection writes its own literal
// 1, which has to change together with this.
constexpr double kVersion = 1.0;
// Caps the shown group names as well as the regions: 10000 entries pass, 10001 fail. The messages
// spell the number out, so they have to follow a change here.
constexpr std::size_t kMaxRegions = 10000;

using Type = JsonValue::Type;

// A fault at a value: "LINE:COLUMN: what".
bool fault(const JsonValue& at, const std::string& what, std::string& error) {
  error = std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what;
  // The constant false lets a checker report and stop in one statement, as in "return fault(...)".
  return false;
}

// Refusing unknown members keeps a misspelt optional one, say "mesure", from being skipped and its
// default used unnoticed. The position reported is that of the member's value, not of its name.
bool onlyMembers(const JsonValue& object, std::initializer_list<const char*> known, const std::string& where,
                 std::string& error) {
  for (const auto& m : object.members) {
    bool ok = false;
    for (const char* k : known) ok = ok || m.first == k;
    if (!ok) return fault(m.second, "unknown member " + quotedToken(m.first) + " in " + where, error);
  }
  return true;
}

// Checks the type only; ranges such as a positive radius are left to the callers, which know what
// the number means.
bool number(const JsonValue& v, const std::string& name, double& out, std::string& error) {
  if (v.type != Type::number) return fault(v, name + " must be a number", error);
  out = v.number;
  return true;
}

bool point(const JsonValue& v, const std::string& name, Vec3d& out, std::string& error) {
  if (v.type != Type::array || v.items.size() != 3) return fault(v, name + " must be an array of three numbers", error);
  // The coordinates are gathered aside, so a wrong third one does not leave `out` half written.
  double xyz[3];
  for (std::size_t i = 0; i < 3; ++i) {
    if (!number(v.items[i], name + " coordinate", xyz[i], error)) return false;
  }
  out = {xyz[0], xyz[1], xyz[2]};
  return true;
}

// A missing member has no place of its own, so the fault points at the object that should hold it.
// `out` is null on failure, and callers dereference it only after a true return.
bool required(const JsonValue& object, const char* name, const std::string& where, const JsonValue*& out,
              std::string& error) {
  out = object.member(name);
  if (out == nullptr) return fault(object, where + " has no \"" + name + "\"", error);
  return true;
}

bool parseRegion(const JsonValue& v, Region& out, std::string& error) {
  if (v.type != Type::object) return fault(v, "a region must be an object", error);
  const JsonValue* kind = nullptr;
  const JsonValue* shape = nullptr;
  // The shape decides which other members are allowed, so these two are fetched before the member
  // list is checked. A region that lacks "shape" therefore hears of that before any unknown
  // member.
  if (!required(v, "kind", "a region", kind, error) || !required(v, "shape", "a region", shape, error)) return false;
  Region::Kind k;
  if (kind->type == Type::string && kind->string == "include") {
    k = Region::Kind::include;
  } else if (kind->type == Type::string && kind->string == "exclude") {
    k = Region::Kind::exclude;
  } else {
    return fault(*kind, "\"kind\" must be \"include\" or \"exclude\"", error);
  }
  if (shape->type == Type::string && shape->string == "sphere") {
    if (!onlyMembers(v, {"kind", "shape", "centre", "radius"}, "a sphere", error)) return false;
    const JsonValue* centre = nullptr;
    const JsonValue* radius = nullptr;
    Vec3d c;
    double r = 0.0;
    if (!required(v, "centre", "a sphere", centre, error) || !point(*centre, "\"centre\"", c, error)) return false;
    if (!required(v, "radius", "a sphere", radius, error) || !number(*radius, "\"radius\"", r, error)) return false;
    // Written as a negated comparison so that a NaN would be refused too, which r <= 0.0 would let
    // through.
    if (!(r > 0.0)) return fault(*radius, "\"radius\" must be positive", error);
    out = Region::sphere(k, c, r);
    return true;
  }
  if (shape->type == Type::string && shape->string == "box") {
    if (!onlyMembers(v, {"kind", "shape", "min", "max"}, "a box", error)) return false;
    const JsonValue* low = nullptr;
    const JsonValue* high = nullptr;
    Vec3d a;
    Vec3d b;
    if (!required(v, "min", "a box", low, error) || !point(*low, "\"min\"", a, error)) return false;
    if (!required(v, "max", "a box", high, error) || !point(*high, "\"max\"", b, error)) return false;
    // Equal corners pass, so a box may be flat: min [0, 0, 5] with max [9, 9, 5] is accepted. One
    // axis out of order is enough to refuse it.
    if (!(a.x <= b.x && a.y <= b.y && a.z <= b.z)) return fault(*high, "\"max\" must not be below \"min\" on any axis", error);
    out = Region::box(k, a, b);
    return true;
  }
  return fault(*shape, "\"shape\" must be \"sphere\" or \"box\"", error);
}

bool parseLength(const JsonValue& v, LengthWindow& out, std::string& error) {
  if (v.type != Type::object) return fault(v, "\"length\" must be an object", error);
  if (!onlyMembers(v, {"min", "max", "measure"}, "\"length\"", error)) return false;
  // Starts from the defaults of LengthWindow, and members left out of the file keep them.
  LengthWindow window;
  if (const JsonValue* min = v.member("min")) {
    if (!number(*min, "\"min\"", window.min, error)) return false;
    if (!(window.min >= 0.0)) return fault(*min, "\"min\" must not be negative", error);
  }
  // Runs after "min" whatever their order in the file, because the limit is compared with
  // window.min. With {"max": 3, "min": 5} the minimum is already 5 here, so the fault lands on the
  // 3.
  if (const JsonValue* max = v.member("max")) {
    if (!number(*max, "\"max\"", window.max, error)) return false;
    if (!(window.max >= window.min)) return fault(*max, "\"max\" must not be below \"min\"", error);
  }
  if (const JsonValue* measure = v.member("measure")) {
    if (measure->type == Type::string && measure->string == "smooth curve") {
      window.measure = LengthMeasure::smoothCurve;
    } else if (measure->type == Type::string && measure->string == "polyline") {
      window.measure = LengthMeasure::polyline;
    } else {
      return fault(*measure, "\"measure\" must be \"smooth curve\" or \"polyline\"", error);
    }
  }
  out = window;
  return true;
}

bool parseSlab(const JsonValue& v, Slab& out, std::string& error) {
  if (v.type != Type::object) return fault(v, "\"slab\" must be an object", error);
  if (!onlyMembers(v, {"centre", "normal", "thickness", "follows camera"}, "\"slab\"", error)) return false;
  Slab slab;
  // The format has no on/off member for the slab; its presence is what switches it on.
  slab.on = true;
  slab.followsCamera = false;
  const JsonValue* centre = nullptr;
  const JsonValue* normal = nullptr;
  const JsonValue* thickness = nullptr;
  if (!required(v, "centre", "\"slab\"", centre, error) || !point(*centre, "\"centre\"", slab.centre, error)) return false;
  if (!required(v, "normal", "\"slab\"", normal, error) || !point(*normal, "\"normal\"", slab.normal, error)) return false;
  // A zero vector gives the plane no direction. Any other length is accepted and stored unscaled,
  // so [0, 0, 2] stays [0, 0, 2], and users of the slab cannot count on a unit normal from here.
  if (slab.normal.x == 0.0 && slab.normal.y == 0.0 && slab.normal.z == 0.0) {
    return fault(*normal, "\"normal\" must not be zero", error);
  }
  if (!required(v, "thickness", "\"slab\"", thickness, error) || !number(*thickness, "\"thickness\"", slab.thickness, error)) {
    return false;
  }
  if (!(slab.thickness > 0.0)) return fault(*thickness, "\"thickness\" must be positive", error);
  if (const JsonValue* follows = v.member("follows camera")) {
    if (follows->type != Type::boolean) return fault(*follows, "\"follows camera\" must be true or false", error);
    slab.followsCamera = follows->boolean;
  }
  out = slab;
  return true;
}

// The groups shown by name: {"shown": [names], "ungrouped": false}.
bool parseGroups(const JsonValue& v, GroupChoice& out, std::string& error) {
  if (v.type != Type::object) return fault(v, "\"groups\" must be an object", error);
  if (!onlyMembers(v, {"shown", "ungrouped"}, "\"groups\"", error)) return false;
  GroupChoice choice;
  choice.active = true;
  const JsonValue* shown = nullptr;
  if (!required(v, "shown", "\"groups\"", shown, error)) return false;
  if (shown->type != Type::array) return fault(*shown, "\"shown\" must be an array of group names", error);
  if (shown->items.size() > kMaxRegions) return fault(*shown, "more than 10000 groups", error);
  for (const JsonValue& name : shown->items) {
    if (name.type != Type::string) return fault(name, "a group name must be a string", error);
    // Names are kept in file order, repeats included, and are not compared with any TRX file here.
    choice.shown.push_back(name.string);
  }
  if (const JsonValue* ungrouped = v.member("ungrouped")) {
    if (ungrouped->type != Type::boolean) return fault(*ungrouped, "\"ungrouped\" must be true or false", error);
    choice.ungrouped = ungrouped->boolean;
  }
  out = std::move(choice);
  return true;
}

// A JSON string: quotes, backslashes and control bytes escaped.
std::string stringText(const std::string& s) {
  std::string text = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      text += '\\';
      // Without the cast, bytes from 0x80 up would be negative where char is signed, would pass as
      // below 0x20 and be escaped, which would break UTF-8 names.
      text += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      text += "\\u00";
      text += kHex[(c >> 4) & 0xf];
      text += kHex[c & 0xf];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

std::string numberText(double v) {
  char buffer[64];
  // With no format or precision given, to_chars writes the shortest text that reads back to the
  // same double, and it ignores the locale, so no decimal comma can get into the JSON. That takes
  // at most 24 characters, well within the buffer. An infinity would come out as "inf", which is
  // not JSON, so callers have to keep it away.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string pointText(const Vec3d& p) {
  return "[" + numberText(p.x) + ", " + numberText(p.y) + ", " + numberText(p.z) + "]";
}

}  // namespace

bool parseDissection(std::string_view text, Dissection& out, std::string& error) {
  JsonValue root;
  if (!parseJson(text, root, error)) return false;
  if (root.type != Type::object) return fault(root, "a dissection file holds one JSON object", error);
  if (!onlyMembers(root, {"format", "version", "regions", "length", "slab", "groups"}, "the dissection", error)) {
    return false;
  }
  const JsonValue* format = root.member("format");
  if (format == nullptr || format->type != Type::string || format->string != kFormat) {
    // Points at the wrong value when there is one, and at the whole object when the member is
    // missing.
    return fault(format != nullptr ? *format : root, std::string("not a dissection file: \"format\" must be \"") + kFormat + "\"",
                 error);
  }
  const JsonValue* version = root.member("version");
  if (version == nullptr || version->type != Type::number || version->number != kVersion) {
    return fault(version != nullptr ? *version : root, "\"version\" must be 1 (the only version this program reads)", error);
  }
  // Filled aside and moved out after the last section passes; otherwise a fault in "groups" could
  // leave new regions beside an old slab. Sections missing from the file keep the defaults set
  // here.
  Dissection d;
  if (const JsonValue* regions = root.member("regions")) {
    if (regions->type != Type::array) return fault(*regions, "\"regions\" must be an array", error);
    if (regions->items.size() > kMaxRegions) return fault(*regions, "more than 10000 regions", error);
    for (const JsonValue& item : regions->items) {
      Region r;
      if (!parseRegion(item, r, error)) return false;
      d.regions.push_back(r);
    }
  }
  if (const JsonValue* length = root.member("length")) {
    if (!parseLength(*length, d.length, error)) return false;
  }
  if (const JsonValue* slab = root.member("slab")) {
    if (!parseSlab(*slab, d.slab, error)) return false;
  }
  if (const JsonValue* groups = root.member("groups")) {
    if (!parseGroups(*groups, d.groups, error)) return false;
  }
  out = std::move(d);
  return true;
}

std::string formatDissection(const Dissection& d) {
  // "regions" is written even when empty, so each optional section below can start with its own
  // comma and none is left trailing.
  std::string text = "{\n  \"format\": \"" + std::string(kFormat) + "\",\n  \"version\": 1,\n  \"regions\": [";
  for (std::size_t i = 0; i < d.regions.size(); ++i) {
    const Region& r = d.regions[i];
    text += i == 0 ? "\n    " : ",\n    ";
    text += "{\"kind\": \"";
    text += r.kind == Region::Kind::include ? "include" : "exclude";
    if (r.shape == Region::Shape::sphere) {
      text += "\", \"shape\": \"sphere\", \"centre\": " + pointText(r.centre) + ", \"radius\": " + numberText(r.radius) + "}";
    } else {
      text += "\", \"shape\": \"box\", \"min\": " + pointText(r.low) + ", \"max\": " + pointText(r.high) + "}";
    }
  }
  text += d.regions.empty() ? "]" : "\n  ]";
  // A measure other than the default is saved even when the window limits nothing, or the choice
  // would be lost on reload.
  if (d.length.active() || d.length.measure != LengthMeasure::smoothCurve) {
    text += ",\n  \"length\": {\"min\": " + numberText(d.length.min);
    // JSON has no infinity, so an unlimited maximum is left out, and the reader's default restores
    // it.
    if (std::isfinite(d.length.max)) text += ", \"max\": " + numberText(d.length.max);
    text += std::string(", \"measure\": \"") +
            (d.length.measure == LengthMeasure::smoothCurve ? "smooth curve" : "polyline") + "\"}";
  }
  // A slab that is off is not written, so its plane and thickness do not survive a save and load.
  if (d.slab.on) {
    text += ",\n  \"slab\": {\"centre\": " + pointText(d.slab.centre) + ", \"normal\": " + pointText(d.slab.normal) +
            ", \"thickness\": " + numberText(d.slab.thickness) +
            ", \"follows camera\": " + (d.slab.followsCamera ? "true" : "false") + "}";
  }
  if (d.groups.active) {
    text += ",\n  \"groups\": {\"shown\": [";
    for (std::size_t i = 0; i < d.groups.shown.size(); ++i) text += (i == 0 ? "" : ", ") + stringText(d.groups.shown[i]);
    text += std::string("], \"ungrouped\": ") + (d.groups.ungrouped ? "true" : "false") + "}";
  }
  text += "\n}\n";
  return text;
}

bool readDissectionFile(const std::string& path, Dissection& out, std::string& error) {
  // Refused before it is read: a dissection is a few lines, whatever a file claims to be.
  struct stat info {};
  // Exactly 1048576 bytes still pass. When stat fails, the code goes on so that readWholeFile
  // gives the reason; anything but a regular file skips the test, as its st_size need not tell how
  // much can be read.
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > (1 << 20)) {
    error = "the file is larger than 1 MiB, far more than any dissection";
    return false;
  }
  std::string text;
  if (!readWholeFile(path, text, error)) return false;
  return parseDissection(text, out, error);
}

bool writeDissectionFile(const std::string& path, const Dissection& dissection, std::string& error) {
  AtomicFile file(path);
  if (!file.open()) {
    error = file.error();
    return false;
  }
  file.write(formatDissection(dissection));
  // Success is judged by commit alone; the write before it is not checked here.
  if (!file.commit()) {
    error = file.error();
    return false;
  }
  return true;
}
