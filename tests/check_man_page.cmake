# Fails unless the man page formats without a word from each formatter at
# hand: mandoc's lint (macOS formats man pages with mandoc from 13 on) and
# groff with every warning on. Skipped, saying why, only where neither is.
if(NOT MANDOC AND NOT GROFF)
    message("Skipped: neither mandoc nor groff on this system to check ${PAGE} with")
    return()
endif()
foreach(check IN ITEMS "${MANDOC};-Tlint" "${GROFF};-man;-ww;-z")
    list(GET check 0 formatter)
    if(NOT formatter)
        continue()
    endif()
    execute_process(COMMAND ${check} ${PAGE}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
        message(FATAL_ERROR "${formatter} on ${PAGE} (status ${status}):\n${out}${err}")
    endif()
    message("${formatter}: ${PAGE} checked")
endforeach()
