# Writes the size of the linked wasm into the runtime script, in place of the marker pre.js holds.
# Usage: cmake -DJS=dalvo_41.js -DWASM=dalvo_41.wasm -P stamp_wasm_size.cmake
file(SIZE ${WASM} wasm_bytes)
file(READ ${JS} script)
string(FIND "${script}" "__DALVO_WASM_BYTES__" marker)
if(marker EQUAL -1)
    message(FATAL_ERROR "${JS} holds no wasm size marker")
endif()
string(REPLACE "__DALVO_WASM_BYTES__" "${wasm_bytes}" script "${script}")
file(WRITE ${JS} "${script}")
