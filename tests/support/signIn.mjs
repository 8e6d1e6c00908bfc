import { shown, signedIn } from './waits.mjs';

// Signs a member in through the client's own sign-in screen and waits for the main frame.
export async function signIn(app, { email, password }) {
  await shown(app, '#auth-email');
  await app.executeScript(
    `const set = (sel, value) => {
       const input = document.querySelector(sel);
       input.value = value;
       input.dispatchEvent(new Event('input', { bubbles: true }));
     };
     set('#auth-email', arguments[0]);
     set('#auth-password', arguments[1]);
     document.querySelector('form button[type=submit]').click();`,
    email,
    password,
  );
  await signedIn(app);
}
