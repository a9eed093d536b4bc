/* On-device speech recognition behind a C interface: a JSON request in, a JSON response out. */
#ifndef QUORVEL_SPEECH_BRIDGE_H
#define QUORVEL_SPEECH_BRIDGE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Transcribes as the UTF-8 JSON request asks (keys "path", "locale", "hints", "install") and
 * returns the JSON response ("status", "locale", "words", "message") as newly allocated
 * NUL-terminated UTF-8 text, which the caller gives back through quorvel_release_transcript.
 * Blocks for at most 600 seconds; returns NULL only when no response came in that time (or when
 * not even an error text could be allocated). The request is only read during the call. */
char* quorvel_transcribe(const char* request);

/* Frees a text returned by quorvel_transcribe; NULL does nothing. */
void quorvel_release_transcript(char* text);

#ifdef __cplusplus
}
#endif

#endif
