/* The port I/O driver interface shared by adc786 and the libraries it loads.
 * Arguments are 32-bit; callers look only at the low 8 bits of a result. */
#ifndef NT786_H
#define NT786_H

#ifdef __cplusplus
extern "C" {
#endif

/* The file name adc786 loads with dlopen, found through its RUNPATH. */
#define NT786_LIBRARY_NAME "libnt786.so"

/* Prepares the driver. debugLevel: only the low 8 bits count; 0 = no log.
 * Result: non-zero (low 8 bits) when the driver is ready. */
typedef unsigned int (*DLL_Init_fn)(unsigned int debugLevel);
/* Reads one byte from port into *value. Non-zero when the byte was stored. */
typedef unsigned int (*DLL_ReadPortUCHAR_fn)(unsigned int port, unsigned char *value);
/* Writes the low 8 bits of value to port. Non-zero when written. */
typedef unsigned int (*DLL_WritePortUCHAR_fn)(unsigned int port, unsigned int value);
/* Optional: why the last call failed, "" when none did. Never NULL. */
typedef const char *(*DLL_GetErrorText_fn)(void);

#ifdef NT786_BUILDING_DRIVER
#define NT786_EXPORT __attribute__((visibility("default")))
NT786_EXPORT unsigned int DLL_Init(unsigned int debugLevel);
NT786_EXPORT unsigned int DLL_ReadPortUCHAR(unsigned int port, unsigned char *value);
NT786_EXPORT unsigned int DLL_WritePortUCHAR(unsigned int port, unsigned int value);
NT786_EXPORT const char *DLL_GetErrorText(void);
#endif

#ifdef __cplusplus
}
#endif

#endif /* NT786_H */
