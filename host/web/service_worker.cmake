# Writes the page's service worker from its template: @KVIRL_WEB_VERSION@
# becomes a digest of the files it caches (so every build that changes
# any of them has a cache of its own), @KVIRL_WEB_FILES@ their list.
#
#   cmake -DTEMPLATE=sw.js -DOUTPUT=build/sw.js -DROOT=build -DFILES="a;b" -P service_worker.cmake
set(digests "")
set(quoted "")
foreach(file ${FILES})
  file(SHA256 ${ROOT}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 KVIRL_WEB_VERSION)
list(JOIN quoted ", " KVIRL_WEB_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
