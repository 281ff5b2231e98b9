# Warnings are set per target through this one helper, never through global flags.
function(wireviewer_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
endfunction()
