// Signs a member in through the client's own sign-in screen and waits for the main frame.
export async function signIn(app, { email, password }) {
  await app.waitFor('return !!document.querySelector("#auth-email")', {
    timeout: 20000,
  });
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
  await app.waitFor('return !!document.querySelector("[data-pane=lives] .mv")', { timeout: 20000 });
}
