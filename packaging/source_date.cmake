# Writes the one time of the release zip's entries, in seconds since 1970:
# SOURCE_DATE_EPOCH when set, else the time of the checkout's last commit,
# else 1980-01-01 (the earliest a zip can hold). The file is replaced only
# when the time changed, so the zip is made again after a new commit and
# never otherwise.
#   cmake -DSOURCE=<checkout> -DOUTPUT=<file> -P source_date.cmake
set(seconds "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(seconds "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_program(git git)
  if(git)
    execute_process(COMMAND ${git} -C ${SOURCE} log -1 --format=%ct
                    OUTPUT_VARIABLE seconds OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(seconds "")
    endif()
  endif()
endif()
if(NOT seconds MATCHES "^[0-9]+$")
  set(seconds 315532800)
endif()
file(WRITE "${OUTPUT}.tmp" "${seconds}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
