# Writes the sizes of the linked wasm and of the data file into the runtime script, in place of the
# markers pre.js and stream_wasm.js hold.
# Usage: cmake -DJS=dalvo_41.js -DWASM=dalvo_41.wasm -DDATA=dalvo_41.data -P stamp_wasm_size.cmake
file(READ ${JS} script)
foreach(pair "WASM;${WASM}" "DATA;${DATA}")
    list(GET pair 0 name)
    list(GET pair 1 path)
    file(SIZE ${path} bytes)
    string(FIND "${script}" "__DALVO_${name}_BYTES__" marker)
    if(marker EQUAL -1)
        message(FATAL_ERROR "${JS} holds no ${name} size marker")
    endif()
    string(REPLACE "__DALVO_${name}_BYTES__" "${bytes}" script "${script}")
endforeach()
file(WRITE ${JS} "${script}")
