// The sign-in form: posts the account and password, then opens the console.
'use strict';

document.addEventListener('DOMContentLoaded', () => {
  const form = document.getElementById('login-form');
  const message = document.getElementById('login-message');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const button = form.querySelector('button');
    button.disabled = true;
    message.textContent = '';
    try {
      const res = await fetch(form.action, {
        method: 'POST',
        body: new URLSearchParams(new FormData(form)),
        credentials: 'same-origin',
      });
      const data = await res.json().catch(() => ({ msg: '伺服器沒有回應' }));
      if (res.ok) {
        location.assign('/admin/');
        return;
      }
      message.textContent = data.msg || '登入失敗';
      form.password.value = '';
      form.password.focus();
    } catch (e) {
      message.textContent = '無法連線到伺服器';
    } finally {
      button.disabled = false;
    }
  });
});
