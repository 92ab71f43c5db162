# Writes the bash completion from its template and the switch lists of both drivers.
# cmake -DLOCKED=<switch_words> -DUNLOCKED=<switch_words> -DTEMPLATE=<in> -DOUTPUT=<out> -P ...
foreach(edition LOCKED UNLOCKED)
  execute_process(COMMAND ${${edition}} OUTPUT_VARIABLE words RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "${${edition}} failed")
  endif()
  string(REPLACE "\n" ";" lines "${words}")
  list(GET lines 0 KOVRA_${edition}_SWITCHES)
  list(GET lines 1 KOVRA_${edition}_ARGUMENT_SWITCHES)
endforeach()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
