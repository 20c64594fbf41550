# Checks the resources of the built programs, as Windows reads them: the program holds the
# manifest that makes UTF-8 its code page and the version of the build; the test-only program
# without them holds neither.
#
# cmake -DWINDRES=... -DPROGRAM=... -DLEGACY=... -DVERSION=x.y.z -P check_resources.cmake

execute_process(COMMAND ${WINDRES} -i ${PROGRAM} -O rc OUTPUT_VARIABLE resources
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${WINDRES} could not read the resources of ${PROGRAM}")
endif()
string(REPLACE "." ", " numbers "${VERSION}")
foreach(expected
    "activeCodePage xmlns=\"\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\"\">UTF-8<"
    "requestedExecutionLevel level=\"\"asInvoker\"\""
    "supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\""
    "supportedOS Id=\"\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"\""
    "FILEVERSION ${numbers}, 0"
    "PRODUCTVERSION ${numbers}, 0"
    "VALUE \"FileVersion\", \"${VERSION}\""
    "VALUE \"ProductVersion\", \"${VERSION}\""
    "VALUE \"ProductName\", \"VELTRAM\""
    "VALUE \"OriginalFilename\", \"veltram.exe\""
    "VALUE \"LegalCopyright\", \"Copyright")
  string(FIND "${resources}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} lacks: ${expected}\n${resources}")
  endif()
endforeach()

execute_process(COMMAND ${WINDRES} -i ${LEGACY} -O rc OUTPUT_VARIABLE legacy_resources
                ERROR_QUIET)
string(FIND "${legacy_resources}" "activeCodePage" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${LEGACY} holds the manifest, so it can't show the legacy code page")
endif()
