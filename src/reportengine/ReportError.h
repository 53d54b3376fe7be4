#pragma once

#include "platform/Errors.h"

namespace reportengine {

// Every failure of the report engine: a project file that is missing or malformed, a data
// connection, field or parameter that a project names but that does not exist, a file that
// cannot be written. The text names the project file and line where one is known.
class ReportError : public platform::Error {
public:
    using Error::Error;
};

}  // namespace reportengine
