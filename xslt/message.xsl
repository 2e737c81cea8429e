<?xml version="1.0" encoding="UTF-8"?>
<!-- The server's messages: the board's items newest first as the server keeps them, each with its
     time; a plain message (a success or an error) as its text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <!-- The xml method: the html method would escape "[", "%" and CJK in the hrefs. -->
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="no"/>

  <xsl:template match="/">
    <div style="font-family:'[ORVI.FONT]'">
      <xsl:for-each select="message/item">
        <p class="message">
          <xsl:value-of select="@title"/>
          <br/><span style="color:#808080"><xsl:value-of select="@time"/></span>
        </p>
      </xsl:for-each>
      <xsl:if test="not(message/item) and normalize-space(message) != ''">
        <p class="message"><xsl:value-of select="message"/></p>
      </xsl:if>
    </div>
  </xsl:template>
</xsl:stylesheet>
