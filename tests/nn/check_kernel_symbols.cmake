# cmake -DOBJECTS=a.o;b.o -P check_kernel_symbols.cmake: the kernel objects built for a higher
# instruction set must define no shared (weak or global) symbol outside their own namespaces;
# otherwise the linker could pick their copy of a template for code that runs on any CPU.
foreach(object ${OBJECTS})
  execute_process(COMMAND nm -C --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line ${lines})
    if(line MATCHES "^[0-9a-f]+ [WVuTDBR] " AND NOT line MATCHES "tervan_nn_eigen_|tervan::nn::|DW\\.ref\\.__gxx_personality_v0")
      message(FATAL_ERROR "${object} shares a symbol: ${line}")
    endif()
  endforeach()
endforeach()
