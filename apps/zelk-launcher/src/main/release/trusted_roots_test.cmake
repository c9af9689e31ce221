# Cases of trusted_roots.cmake, run as ctest tests (TrustedRootsScript.*):
#   cmake -DSCRIPT=trusted_roots.cmake -DMOZILLA_ROOTS=<Debian's folder> -DWORK=<empty folder> -DCASE=<case> -P this
# Each case lays out a small Mozilla folder of real roots taken from
# Debian's, and one more real root that stays outside it.

function(fail text)
  message(FATAL_ERROR "${CASE}: ${text}")
endfunction()

# Runs the script; `result` gets its exit status, `output` what it printed.
function(run_script result output)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} -P ${SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} "${status}" PARENT_SCOPE)
  # CMake wraps the lines of its messages.
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out}${err}")
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# Writes the certificate blocks (after CERTIFICATES, in order) as a bundle
# and only checks it; TEST_ROOT names one. `result` and `output` as above.
function(check_bundle result output)
  cmake_parse_arguments(ARG "" "TEST_ROOT" "CERTIFICATES" ${ARGN})
  list(JOIN ARG_CERTIFICATES "\n" text)
  file(WRITE "${WORK}/bundle.pem" "${text}\n")
  set(named_root "")
  if(ARG_TEST_ROOT)
    set(named_root -DTEST_ROOT=${ARG_TEST_ROOT})
  endif()
  run_script(status text -DMOZILLA_ROOTS=${WORK}/mozilla ${named_root} -DCHECK=${WORK}/bundle.pem)
  set(${result} "${status}" PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

function(certificates_of file result)
  file(READ "${file}" text)
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]*-----END CERTIFICATE-----" blocks "${text}")
  set(${result} "${blocks}" PARENT_SCOPE)
endfunction()

file(GLOB debian_roots LIST_DIRECTORIES false "${MOZILLA_ROOTS}/*.crt")
list(LENGTH debian_roots count)
if(count LESS 5)
  fail("${MOZILLA_ROOTS} holds ${count} roots; the cases need five")
endif()
list(GET debian_roots 0 first)
list(GET debian_roots 1 second)
list(GET debian_roots 2 third)
list(GET debian_roots 3 outside)
list(GET debian_roots 4 test_root)
foreach(name first second third outside test_root)
  certificates_of("${${name}}" ${name}_block)
endforeach()

# Named so that the order they were written in, the order of their
# contents and the byte order of their names all differ; a certificate in a
# file of another extension does not count.
file(REMOVE_RECURSE "${WORK}")
set(folder "${WORK}/mozilla")
file(MAKE_DIRECTORY "${folder}")
file(COPY_FILE "${first}" "${folder}/b.crt")
file(COPY_FILE "${second}" "${folder}/a.crt")
file(COPY_FILE "${third}" "${folder}/B.crt")
file(COPY_FILE "${outside}" "${folder}/notes.txt")
set(in_name_order "${third_block}" "${second_block}" "${first_block}")

if(CASE STREQUAL "file-name-order")
  run_script(status output -DMOZILLA_ROOTS=${folder} -DOUTPUT=${WORK}/roots.pem)
  if(NOT status EQUAL 0)
    fail("the script failed: ${output}")
  endif()
  certificates_of("${WORK}/roots.pem" carried)
  if(NOT carried STREQUAL in_name_order)
    fail("the bundle is not the folder's certificates in the byte order of their file names")
  endif()
  file(READ "${WORK}/roots.pem" once)
  run_script(status output -DMOZILLA_ROOTS=${folder} -DOUTPUT=${WORK}/roots.pem)
  file(READ "${WORK}/roots.pem" twice)
  if(NOT once STREQUAL twice)
    fail("the same folder gave two different bundles")
  endif()
  if(EXISTS "${WORK}/roots.pem.tmp")
    fail("the temporary bundle stayed behind")
  endif()

elseif(CASE STREQUAL "test-root-last")
  run_script(status output -DMOZILLA_ROOTS=${folder} -DTEST_ROOT=${test_root} -DOUTPUT=${WORK}/roots.pem)
  if(NOT status EQUAL 0)
    fail("the script failed: ${output}")
  endif()
  certificates_of("${WORK}/roots.pem" carried)
  if(NOT carried STREQUAL "${in_name_order};${test_root_block}")
    fail("the bundle is not the Mozilla set followed by the test root alone")
  endif()

elseif(CASE STREQUAL "outside-refused")
  # A bundle built as a machine's own is: the set, and a root added on it.
  check_bundle(status output CERTIFICATES ${in_name_order} "${outside_block}")
  if(status EQUAL 0 OR NOT output MATCHES "certificate 3 .* is outside the Mozilla set")
    fail("a certificate outside the set was let through: ${output}")
  endif()
  # Nor does the test root pass when none was named.
  check_bundle(status output CERTIFICATES ${in_name_order} "${test_root_block}")
  if(status EQUAL 0)
    fail("a test root was let through in a build that names none")
  endif()
  check_bundle(status output TEST_ROOT ${test_root} CERTIFICATES ${in_name_order} "${test_root_block}")
  if(NOT status EQUAL 0)
    fail("the named test root was refused: ${output}")
  endif()

elseif(CASE STREQUAL "missing-or-reordered-refused")
  check_bundle(status output CERTIFICATES "${third_block}" "${second_block}")
  if(status EQUAL 0 OR NOT output MATCHES "holds 2 certificates")
    fail("a bundle lacking a root of the set was let through: ${output}")
  endif()
  check_bundle(status output CERTIFICATES "${first_block}" "${second_block}" "${third_block}")
  if(status EQUAL 0)
    fail("a bundle in another order was let through")
  endif()

elseif(CASE STREQUAL "one-certificate-a-file")
  file(WRITE "${folder}/two.crt" "${outside_block}\n${test_root_block}\n")
  run_script(status output -DMOZILLA_ROOTS=${folder} -DOUTPUT=${WORK}/roots.pem)
  if(status EQUAL 0 OR NOT output MATCHES "two.crt holds 2 PEM certificates, not one")
    fail("a file of two certificates was taken: ${output}")
  endif()
  if(EXISTS "${WORK}/roots.pem")
    fail("a bundle was written anyway")
  endif()

else()
  fail("no such case")
endif()
