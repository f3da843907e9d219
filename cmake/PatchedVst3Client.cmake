# The plug-in is built with a copy of JUCE 7.0.5's VST3 client that carries one
# small patch (cmake/juce-patches/vst3-client-host-program-change.patch). The
# system's JUCE is never changed; the copy lives in the build tree.
#
# Why: when a host changes the program through the "Program" parameter, the
# stock client can pass the program's values on only as edits (performEdit, on
# the message thread) or as output changes of the next processed block (any
# other thread). Both reach the host after the fact and can land after a state
# the host restores next, undoing it; edits for a change the host made itself
# also break VST3's rule that the host learns such values by re-reading them.
# Nothing a plug-in can reach from the outside changes that: the client's
# paramChanged() is the only path from a parameter to the edit controller.
#
# What the patch does:
# - during a program change the host asked for, each parameter's new value is
#   set in the edit controller directly, with no performEdit, no begin/end
#   edit and nothing cached for a later block;
# - afterwards the host is asked to re-read every value (restartComponent with
#   kParamValuesChanged) from the message thread, never inside the host's own
#   call (a host may hold a lock there that its restart takes), and again
#   synchronously at the start of the host's next save (a call on its UI
#   thread), for a host that changed the program inside its own save. The
#   message thread takes its own reference to the host's handler under a
#   lock, since the host may set or clear the handler on its thread meanwhile;
# - a host sends every value it sets to the edit controller and, in its next
#   processed block, to the processor, the Program value last, and puts each
#   block together before it processes it. Blocks up to the second after
#   anything the edit controller takes (a host value, a program change, a
#   restore) skip their values for it: they may be older. A value the host
#   gives the edit controller reaches the processor, also when no block
#   follows, and no host call waits for the audio thread
#   (plugin/HostValueHandoff.h says how, in every order);
# - the "Program" parameter is not automatable: a program change inside the
#   audio stream never reaches the processor;
# - the factory's class-info calls check the index the host passes.
get_target_property(dravlin_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)

set(dravlin_client_source "${dravlin_juce_modules}/juce_audio_plugin_client")
set(dravlin_client_copy "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client")
set(dravlin_client_patch "${PROJECT_SOURCE_DIR}/cmake/juce-patches/vst3-client-host-program-change.patch")
set(dravlin_wrapper "VST3/juce_VST3_Wrapper.cpp")

file(COPY "${dravlin_client_source}/" DESTINATION "${dravlin_client_copy}"
     PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)

# Patched in a staging folder and copied over only when the result differs, so
# that configuring again does not rebuild the client.
set(dravlin_stage "${CMAKE_BINARY_DIR}/patched-juce/stage")
file(REMOVE_RECURSE "${dravlin_stage}")
file(MAKE_DIRECTORY "${dravlin_stage}/VST3")
file(COPY_FILE "${dravlin_client_source}/${dravlin_wrapper}" "${dravlin_stage}/${dravlin_wrapper}")

find_program(DRAVLIN_PATCH_PROGRAM patch REQUIRED)
execute_process(COMMAND "${DRAVLIN_PATCH_PROGRAM}" -p1 --batch --forward --quiet -i "${dravlin_client_patch}"
                WORKING_DIRECTORY "${dravlin_stage}"
                RESULT_VARIABLE dravlin_patch_result
                OUTPUT_VARIABLE dravlin_patch_output
                ERROR_VARIABLE dravlin_patch_output)

if(NOT dravlin_patch_result EQUAL 0)
    message(FATAL_ERROR "The VST3 client patch does not apply to ${dravlin_client_source}:\n${dravlin_patch_output}")
endif()

file(COPY_FILE "${dravlin_stage}/${dravlin_wrapper}" "${dravlin_client_copy}/${dravlin_wrapper}" ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${dravlin_client_patch}" "${dravlin_client_source}/${dravlin_wrapper}")

get_target_property(dravlin_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM dravlin_vst3_sources REPLACE "^${dravlin_client_source}/" "${dravlin_client_copy}/")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${dravlin_vst3_sources})
message(STATUS "VST3 client: ${dravlin_vst3_sources}")
