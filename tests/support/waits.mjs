// Named waits on the client's page, for the end-to-end tests.
//
//   await pageReady(app);                       // the page has mounted: sign-in or main frame
//   await shown(app, '.modal .err');            // an element is in the page
//   await signedIn(app);                        // the main frame with its lives pane

// The flag row stands on the sign-in screen and in the header, so it is the first thing the
// page draws either way; all its buttons come in one render.
export const pageReady = (app, { timeout = 10000 } = {}) => shown(app, '.lang-flags .flag-btn', timeout);

export const shown = (app, selector, timeout = 20000) =>
  app.waitFor(`return !!document.querySelector(${JSON.stringify(selector)})`, { timeout });

export const signedIn = (app, timeout = 20000) => shown(app, '[data-pane=lives] .mv', timeout);
