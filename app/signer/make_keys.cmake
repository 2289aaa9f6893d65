# Makes the build tree's unlock key pair unless its private key is there:
# a key once made is never replaced by the build.
#   cmake -DKEYGEN=<vk-keygen> -DFOLDER=<folder> -P make_keys.cmake
if(EXISTS "${FOLDER}/private.pem")
  return()
endif()
execute_process(COMMAND "${KEYGEN}" "${FOLDER}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "vk-keygen failed: ${result}")
endif()
