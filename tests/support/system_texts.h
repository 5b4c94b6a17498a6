#pragma once
// The system's own error texts and codes for the faults the tests set up.
// Windows words them otherwise than Linux, and treats some faults as others:
// a folder opened as a file is "access denied" there. (Folders are made with
// the C++ library, whose texts are the same on both.)

#include <string>
#include <system_error>

namespace sprelo::testing {

#ifdef _WIN32
inline const std::string FOLDER_IN_PLACE_OF_FILE = "Access denied";
inline constexpr std::errc FOLDER_IN_PLACE_OF_FILE_CODE = std::errc::permission_denied;
inline const std::string MISSING_FOLDER = "Path not found";
inline const std::string MISSING_FILE = "File not found";
// Deleting a folder as if it were a file.
inline const std::string FOLDER_NOT_DELETABLE = "Access denied";
#else
inline const std::string FOLDER_IN_PLACE_OF_FILE = "Is a directory";
inline constexpr std::errc FOLDER_IN_PLACE_OF_FILE_CODE = std::errc::is_a_directory;
inline const std::string MISSING_FOLDER = "No such file or directory";
inline const std::string MISSING_FILE = "No such file or directory";
inline const std::string FOLDER_NOT_DELETABLE = "Directory not empty";
#endif

}  // namespace sprelo::testing
