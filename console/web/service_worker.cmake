# Writes the site's service worker (SW_OUT) from its template (SW_IN): the site's files
# (SITE_FILES, in SITE) and a version made of their contents, so that every build that changes
# a file is a new cache. Run by the build with cmake -P.
set(contents "")
set(list "\"./\"")
foreach(file ${SITE_FILES})
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND contents "${file} ${hash}\n")
  string(APPEND list ", \"${file}\"")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
set(SITE_FILES "${list}")
configure_file(${SW_IN} ${SW_OUT} @ONLY)
