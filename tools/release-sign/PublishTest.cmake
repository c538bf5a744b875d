# The maker's steps of the README, run with the built tool: a key, a published release that the
# tool checks as a client will, and the refusals. cmake -DTOOL=... -DWORK=... -P PublishTest.cmake
function(run expect_ok)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "release-sign ${ARGN}: exit ${rc}: ${err}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "release-sign ${ARGN}: accepted, should have failed")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(key ${WORK}/release-key.pem)
set(deb ${WORK}/Tavrix-CLIENT-LINUX.deb)

run(TRUE genkey ${key})
set(public "${out}")
if(NOT public MATCHES "^[A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "genkey printed no public key: ${public}")
endif()
run(FALSE genkey ${key}) # never over an existing key
run(TRUE pubkey ${key})
if(NOT out STREQUAL public)
  message(FATAL_ERROR "pubkey gave ${out}, genkey ${public}")
endif()

file(WRITE ${deb} "the release's installer\n")
run(TRUE publish ${key} 6.0.6.0 ${deb})
foreach(f Tavrix-CLIENT-LINUX.deb.sig VersCLIENT_LINUX.txt VersCLIENT_LINUX.txt.sig)
  if(NOT EXISTS ${WORK}/${f})
    message(FATAL_ERROR "publish wrote no ${f}")
  endif()
endforeach()
file(STRINGS ${WORK}/VersCLIENT_LINUX.txt lines)
file(SHA256 ${deb} digest)
if(NOT lines STREQUAL "6.0.6.0;${digest}")
  message(FATAL_ERROR "version file holds ${lines}")
endif()
run(TRUE verify ${public} ${WORK}/VersCLIENT_LINUX.txt)
run(TRUE verify ${public} ${deb})

run(FALSE publish ${key} -6.0.6 ${deb}) # not a version
file(COPY_FILE ${deb} ${WORK}/setup.deb)
run(FALSE publish ${key} 6.0.6.0 ${WORK}/setup.deb) # a name no client asks for
file(APPEND ${deb} "changed after signing\n")
run(FALSE verify ${public} ${deb})
