# CPack install script of the package kvirl-web: copies the web page's
# files from KVIRL_WEB_DIR (the web build's folder) into the staging tree,
# and its copyright file. Only the kinds of file a static page is made of
# are taken (and the list of samples the page reads, figures/samples.json),
# so a web build whose folder is also its build tree brings no
# CMake or Ninja files, objects or libraries along.
if(NOT KVIRL_WEB_DIR OR NOT EXISTS "${KVIRL_WEB_DIR}/index.html")
  message(FATAL_ERROR "KVIRL_WEB_DIR must name the web build's folder (with its index.html)")
endif()
# file(INSTALL) puts DESTDIR (CPack's staging tree) in front by itself.
set(root "${CPACK_PACKAGING_INSTALL_PREFIX}")
file(INSTALL "${KVIRL_WEB_DIR}/" DESTINATION "${root}/share/kvirl-web"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  FILES_MATCHING
    PATTERN "*.html" PATTERN "*.js" PATTERN "*.mjs" PATTERN "*.wasm" PATTERN "*.data"
    PATTERN "*.css" PATTERN "*.png" PATTERN "*.gif" PATTERN "*.svg" PATTERN "*.ico"
    PATTERN "*.webmanifest" PATTERN "*.woff2" PATTERN "*.txt" PATTERN "samples.json"
    PATTERN "CMakeFiles" EXCLUDE PATTERN "Testing" EXCLUDE PATTERN "_deps" EXCLUDE
    PATTERN "CMakeCache.txt" EXCLUDE PATTERN "CMakeLists.txt" EXCLUDE PATTERN "install_manifest.txt" EXCLUDE)
file(INSTALL "${CPACK_KVIRL_COPYRIGHT}" DESTINATION "${root}/share/doc/kvirl-web"
  RENAME copyright FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Folders that held only build files are left empty by the patterns: drop them.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "$ENV{DESTDIR}${root}/share/kvirl-web/*")
list(SORT entries ORDER DESCENDING)
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}")
    file(GLOB contents "${entry}/*")
    if(NOT contents)
      file(REMOVE_RECURSE "${entry}")
    endif()
  endif()
endforeach()
