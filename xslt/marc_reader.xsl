<?xml version="1.0" encoding="UTF-8"?>
<!-- A catalogue result page: one row per book with its tick link, its title linked to its table
     of contents and its catalogue fields but its sort key, then the paging bar. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="result_common.xsl"/>
  <!-- The xml method: the html method would escape "[", "%" and CJK in the hrefs. -->
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="no"/>

  <xsl:template match="/">
    <div style="font-family:'[ORVI.FONT]'">
      <xsl:call-template name="header"><xsl:with-param name="data" select="data"/></xsl:call-template>
      <xsl:apply-templates select="data/item"/>
      <xsl:call-template name="paging"><xsl:with-param name="result" select="data/result"/></xsl:call-template>
    </div>
  </xsl:template>

  <xsl:template match="item">
    <xsl:variable name="record" select="(.//metadata)[1]"/>
    <p class="record">
      <xsl:call-template name="tick"><xsl:with-param name="doi" select="@doi"/></xsl:call-template>
      <xsl:text> </xsl:text>
      <xsl:value-of select="@pos"/>
      <xsl:text>. </xsl:text>
      <a href="GET_TOC://{@doi}/__TOC"><xsl:apply-templates select="$record/title" mode="text"/></a>
      <xsl:for-each select="$record/*[not(self::title or self::PXZD)][normalize-space(.) != '']">
        <br/><xsl:apply-templates select="." mode="text"/>
      </xsl:for-each>
    </p>
  </xsl:template>
</xsl:stylesheet>
