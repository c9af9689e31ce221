# Turns a title build record (JSON, as tests/stand-ins/game-title writes it or
# as written by hand for a real build of the title) into C++ that the host
# compiles in. Run as: cmake -DRECORD=<json> -DOUTPUT=<cpp> -P this-file
file(READ "${RECORD}" json)

function(record_value out)
  string(JSON value ERROR_VARIABLE failure GET "${json}" ${ARGN})
  if(failure)
    message(FATAL_ERROR "${RECORD}: ${failure}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(record_number out)
  record_value(value ${ARGN})
  if(NOT value MATCHES "^(0x[0-9a-fA-F]+|[0-9]+)$")
    message(FATAL_ERROR "${RECORD}: ${ARGN} is not a number: ${value}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(record_text out)
  record_value(value ${ARGN})
  if(value MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "${RECORD}: ${ARGN} holds a quote, a backslash or a line break")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(arrays "")
function(code_site out name)
  record_value(bytes ${name} expected_bytes)
  string(STRIP "${bytes}" bytes)
  if(NOT bytes MATCHES "^[0-9a-fA-F][0-9a-fA-F]( [0-9a-fA-F][0-9a-fA-F])*$")
    message(FATAL_ERROR "${RECORD}: ${name}.expected_bytes must be hexadecimal bytes separated by spaces")
  endif()
  string(REPLACE " " ";" byte_list "${bytes}")
  list(LENGTH byte_list length)
  if(length LESS 5 OR length GREATER 19)
    message(FATAL_ERROR "${RECORD}: ${name} expects ${length} bytes; a hook displaces 5 to 19")
  endif()
  list(TRANSFORM byte_list PREPEND "0x")
  list(JOIN byte_list ", " byte_text)
  string(JSON count LENGTH "${json}" ${name} displacements)
  set(positions "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      record_number(position ${name} displacements ${index})
      math(EXPR end "${position} + 4")
      if(end GREATER length)
        message(FATAL_ERROR "${RECORD}: ${name}: the displacement at ${position} is not inside the ${length} bytes")
      endif()
      list(APPEND positions ${position})
    endforeach()
  endif()
  list(JOIN positions ", " position_text)
  record_number(offset ${name} offset)
  set(text "constexpr std::uint8_t ${name}_bytes[] = {${byte_text}};\n")
  if(positions)
    string(APPEND text "constexpr std::uint8_t ${name}_displacements[] = {${position_text}};\n")
    set(span "{${offset}, ${name}_bytes, ${name}_displacements}")
  else()
    set(span "{${offset}, ${name}_bytes, {}}")
  endif()
  set(arrays "${arrays}${text}" PARENT_SCOPE)
  set(${out} "${span}" PARENT_SCOPE)
endfunction()

record_text(title title)
record_text(digest blake3)
if(NOT digest MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "${RECORD}: blake3 must be 64 hexadecimal characters")
endif()
string(LENGTH "${digest}" digest_length)
if(NOT digest_length EQUAL 64)
  message(FATAL_ERROR "${RECORD}: blake3 must be 64 hexadecimal characters")
endif()
record_text(natives_file_id natives_file_id)
code_site(script_update script_update)
code_site(script_start script_start)
code_site(content_lookup content_lookup)
record_number(harmless_fault harmless_fault)
record_number(thread_iterator thread_iterator)
record_number(pool_remove pool_remove)

set(script_thread "")
foreach(field tls_current_thread size id state free_state name_hash program)
  record_number(value script_thread ${field})
  list(APPEND script_thread ${value})
endforeach()
set(thread_table "")
foreach(field threads capacity)
  record_number(value thread_table ${field})
  list(APPEND thread_table ${value})
endforeach()
set(mode_table "")
foreach(field owner count modes current mode_size mode_name_hash mode_content_count mode_content content_entry_size content_key)
  record_number(value mode_table ${field})
  list(APPEND mode_table ${value})
endforeach()
set(native_call "")
foreach(field result argument_count arguments)
  record_number(value native_call ${field})
  list(APPEND native_call ${value})
endforeach()
list(JOIN script_thread ", " script_thread)
list(JOIN thread_table ", " thread_table)
list(JOIN mode_table ", " mode_table)
list(JOIN native_call ", " native_call)

file(WRITE "${OUTPUT}.tmp" "// Generated from ${RECORD}; do not edit.
#include \"host/title_build_record.h\"

#include <array>

namespace zelk::host {
namespace {

${arrays}
constexpr std::array<TitleBuildRecord, 1> records = {{{
    \"${title}\", \"${digest}\", \"${natives_file_id}\",
    ${script_update}, ${script_start}, ${content_lookup},
    ${harmless_fault}, ${thread_iterator}, ${pool_remove},
    {${script_thread}}, {${thread_table}}, {${mode_table}}, {${native_call}},
}}};

}  // namespace

std::span<const TitleBuildRecord> known_title_builds() { return records; }

}  // namespace zelk::host
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
