# What the Windows package holds, as install rules: scripts/package installs
# them into an empty folder and zips it. The program, the local clean-up
# server in "llama" beside it, the third-party notices, the licence files of
# the libraries built into either, and a README for the user.
install(TARGETS sprelo RUNTIME DESTINATION .)
install(PROGRAMS "${bundled_llama_server}" DESTINATION llama)
install(FILES "${notices_file}" DESTINATION .)

# The libraries of scripts/windows-deps that the two programs carry (the
# tests' own are left out), each install's share/licenses folder as it is.
foreach(library IN ITEMS whisper icu curl opus ogg brotli llama)
  set(library_prefix "")
  foreach(prefix IN LISTS SPRELO_WINDOWS_PREFIXES)
    if(prefix MATCHES "/${library}-[0-9a-f]+-r[0-9]+$")
      set(library_prefix "${prefix}")
    endif()
  endforeach()
  if(NOT IS_DIRECTORY "${library_prefix}/share/licenses")
    message(FATAL_ERROR "no licence files of ${library} among the Windows libraries (${SPRELO_WINDOWS_PREFIXES})")
  endif()
  install(DIRECTORY "${library_prefix}/share/licenses/" DESTINATION licenses)
endforeach()

# Plain text for Notepad: Windows line endings.
configure_file(program/package_readme.txt "${CMAKE_CURRENT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README.txt" DESTINATION .)
