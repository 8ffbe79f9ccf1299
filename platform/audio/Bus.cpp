/*
 * Creates busses and changes their format. Each call first passes its fault point, then rejects an
 * invalid format with Error(formatNotSupported).
 */
#include "platform/audio/Bus.h"

#include "platform/audio/Error.h"
#include "platform/audio/Fault.h"

namespace au {

std::shared_ptr<Bus> Bus::create(const Format& format) {
  fault::check(fault::Point::busInit);
  if (!format.isValid()) throw Error(status::formatNotSupported, "bus format not supported");
  return std::shared_ptr<Bus>(new Bus(format));
}

void Bus::setFormat(const Format& format) {
  fault::check(fault::Point::busSetFormat);
  if (!format.isValid()) throw Error(status::formatNotSupported, "bus format not supported");
  // Assigned only after both checks pass, so a throw leaves the old format.
  format_ = format;
}

}  // namespace au
