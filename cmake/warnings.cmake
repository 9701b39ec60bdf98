# Project-wide compiler flags: warnings on every target, sanitizers when asked.
function(qinghe_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QINGHE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(QINGHE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QINGHE_TSAN)
  if(QINGHE_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with QINGHE_SANITIZE: leave it off")
  endif()
  # GCC warns that ThreadSanitizer does not see std::atomic_thread_fence, which Asio's handler
  # blocks use; the handler queues themselves are guarded by mutexes, which it does see.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
