/*
 * Defines Error's constructor and destructor, keeping the status beside the message.
 */
#include "platform/audio/Error.h"

namespace au {

Error::Error(Status code, const std::string& message) : std::runtime_error(message), code_(code) {}
Error::~Error() = default;

}  // namespace au
