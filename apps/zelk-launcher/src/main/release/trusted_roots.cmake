# The PEM roots that the release client trusts: the Mozilla set that
# Debian's ca-certificates ships (its mozilla folder, one certificate a
# file), in the byte order of the file names, and in a test build the one
# test root after them. Nothing else: a machine's own bundle also holds the
# roots that were added on it, and what a build trusts must not depend on
# where it was built.
#
#   cmake -DMOZILLA_ROOTS=<folder> [-DTEST_ROOT=<pem>] -DOUTPUT=<file> -P trusted_roots.cmake
#       writes the bundle, then checks it as below;
#   cmake -DMOZILLA_ROOTS=<folder> [-DTEST_ROOT=<pem>] -DCHECK=<bundle> -P trusted_roots.cmake
#       only checks a bundle: it fails when the bundle holds a certificate
#       outside that set, lacks one of it or holds them in another order.

# The certificates of a PEM text, each as its own block of text.
function(pem_certificates text result)
  # Base64 holds no "-", so a block cannot run into the next one.
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]*-----END CERTIFICATE-----" blocks "${text}")
  set(${result} "${blocks}" PARENT_SCOPE)
endfunction()

# A certificate block as one line of base64, for comparing blocks whatever
# their line ends.
function(certificate_key block result)
  string(REGEX REPLACE "-----(BEGIN|END) CERTIFICATE-----|[ \t\r\n]" "" key "${block}")
  set(${result} "${key}" PARENT_SCOPE)
endfunction()

if(NOT IS_DIRECTORY "${MOZILLA_ROOTS}")
  message(FATAL_ERROR "${MOZILLA_ROOTS} is missing: install Debian's ca-certificates (tools/setup does)")
endif()
# GLOB orders its results by byte order: the same files give the same bundle.
file(GLOB root_files LIST_DIRECTORIES false "${MOZILLA_ROOTS}/*.crt")
if(NOT root_files)
  message(FATAL_ERROR "${MOZILLA_ROOTS} holds no .crt file")
endif()

set(allowed_blocks "")
foreach(root_file IN LISTS root_files)
  file(READ "${root_file}" text)
  pem_certificates("${text}" blocks)
  list(LENGTH blocks count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${root_file} holds ${count} PEM certificates, not one")
  endif()
  list(APPEND allowed_blocks "${blocks}")
endforeach()
if(TEST_ROOT)
  file(READ "${TEST_ROOT}" text)
  pem_certificates("${text}" blocks)
  list(LENGTH blocks count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "ZELK_TEST_ROOT_CA (${TEST_ROOT}) holds ${count} PEM certificates, not one")
  endif()
  list(APPEND allowed_blocks "${blocks}")
endif()

if(OUTPUT)
  list(JOIN allowed_blocks "\n" bundle)
  file(WRITE "${OUTPUT}.tmp" "${bundle}\n")
  set(CHECK "${OUTPUT}.tmp")
endif()

# The check: the bundle holds exactly the allowed certificates, in order.
set(allowed_keys "")
foreach(block IN LISTS allowed_blocks)
  certificate_key("${block}" key)
  list(APPEND allowed_keys "${key}")
endforeach()
file(READ "${CHECK}" text)
pem_certificates("${text}" carried_blocks)
set(index 0)
foreach(block IN LISTS carried_blocks)
  certificate_key("${block}" key)
  list(FIND allowed_keys "${key}" found)
  if(found EQUAL -1)
    string(SUBSTRING "${key}" 0 48 start)
    message(FATAL_ERROR "${CHECK}: certificate ${index} (${start}...) is outside the Mozilla set of ${MOZILLA_ROOTS}"
                        " and is not the test root")
  endif()
  if(NOT found EQUAL index)
    message(FATAL_ERROR "${CHECK}: certificate ${index} is not the one the Mozilla set's file order puts there")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
list(LENGTH allowed_keys wanted)
if(NOT index EQUAL wanted)
  message(FATAL_ERROR "${CHECK} holds ${index} certificates; the Mozilla set and the test root make ${wanted}")
endif()

if(OUTPUT)
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
endif()
