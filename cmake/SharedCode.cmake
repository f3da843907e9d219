# Lets an executable (the in-process tests) link the plug-in's shared code
# (processor and editor with the JUCE modules compiled in) the way JUCE's own
# plug-in wrappers do: the module headers and settings come along, the module
# sources are not compiled a second time.
function(dravlin_use_shared_code target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:DRAVLIN,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:DRAVLIN,COMPILE_DEFINITIONS>,EXCLUDE,JUCE_SHARED_CODE>)
    target_link_libraries(${target} PRIVATE DRAVLIN)
endfunction()
