# Takes the built zelk_host.dll as the launcher's host image: a copy of its
# bytes to embed, and the digest text of that very copy (64 lowercase
# hexadecimal digits, CR LF).
file(COPY_FILE "${HOST_MODULE}" "${IMAGE}.tmp")
file(READ "${IMAGE}.tmp" start LIMIT 2 HEX)
if(NOT start STREQUAL "4d5a")
  message(FATAL_ERROR "${HOST_MODULE} is not a Windows DLL (it does not begin with MZ)")
endif()
file(SHA256 "${IMAGE}.tmp" digest)
file(WRITE "${DIGEST}.tmp" "${digest}\r\n")
file(RENAME "${IMAGE}.tmp" "${IMAGE}")
file(RENAME "${DIGEST}.tmp" "${DIGEST}")
