/** The one message string of a failure: an Error's message, or a bridge refusal's text. */
export const failureText = (failure: unknown): string => (failure instanceof Error ? failure.message : String(failure));
