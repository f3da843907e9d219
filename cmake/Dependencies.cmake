# JUCE comes from Debian's juce-modules-source. Debian strips the copies of
# zlib, libpng and libjpeg out of JUCE, so the system's own are linked.
find_package(JUCE CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

add_library(dravlin_system_libs INTERFACE)
target_link_libraries(dravlin_system_libs INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)

include(${CMAKE_CURRENT_LIST_DIR}/PatchedVst3Client.cmake)
