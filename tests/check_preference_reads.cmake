# Fails when code outside the store names the preferences' throwing reads: everything above the store
# reads through readOrDefault, so one value that cannot be read never stops a start-up, a drain or a send.
set(failures "")
file(GLOB_RECURSE files
    ${ROOT}/src/radio/*.h ${ROOT}/src/radio/*.cpp ${ROOT}/src/services/*.h ${ROOT}/src/services/*.cpp
    ${ROOT}/src/ui/*.h ${ROOT}/src/ui/*.cpp ${ROOT}/src/app/*.h ${ROOT}/src/app/*.cpp
    ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp)
foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "PreferenceReads")
    foreach(line IN LISTS lines)
        string(APPEND failures "${file}: ${line}\n")
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "Throwing preference reads outside the store (use readOrDefault):\n${failures}")
endif()
